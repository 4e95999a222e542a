// Moving one card in a large space: the time the GUI thread spends from the drop to the published snapshot (its own
// CPU time, so work on other threads does not count), the wall time, and how many statements of the edit read a
// whole table of the space. A drop must feel instant: the goal is under 16 ms of GUI-thread time.
// Space size: ZELVO_BENCH_MOVE_CARDS cards (10,000 by default) in ZELVO_BENCH_MOVE_GROUPS groups (300); moves:
// ZELVO_BENCH_MOVES (40), alternately within a group and into the next group; then as many group moves, alternately a
// group dragged with its cards and a group resized in place; then as many nestings, alternately a group nested into
// the next group and lifted out again; then as many dropped selections (a group with its cards and a card of another
// group put into a third group); then as many layout edits (a group arranged by name, then compactly); then as many
// collapses and expansions, renames, links drawn and deleted, groups made and dissolved, cards taken out to the loose
// cards and put back, and card copies. Before each edit the event loop turns for ZELVO_BENCH_MOVE_PAUSE_MS (100; 0 for
// edits back to back), as it would between a person's drops. Each kind of edit also prints the longest turn of the GUI
// thread's event loop while it ran (wall time, the edit's own call included), the p95 of the edit calls' wall time, and
// the machine's load. With ZELVO_BENCH_MOVE_VIEW=1 the coordinator shows the space in a canvas view (offscreen, with
// its pointer controller and edges, as the window has it), so each edit's turns include the view's application of the
// published snapshot. ZELVO_BENCH_MOVE_FULL_APPLY=1 makes that view visit every card at every application (as it did
// before it learned to update only the changed cards and groups), for a comparison in the same minute.
// ZELVO_BENCH_MOVE_DB=PATH works in a database file with a write-ahead log (each commit synced) instead of in memory.
// ZELVO_BENCH_MOVE_DISTINCT_Z=1 gives each group its own z-order, as groups made one after another have them; by
// default every group has z-order 0 (one tie). ZELVO_BENCH_MOVE_GROUPS=0 makes every card loose, as a flat folder
// opens (ZELVO_BENCH_MOVE_CARDS=20000 for a large one): loose cards are then dropped, linked and copied.
// ZELVO_BENCH_MOVE_BUSY=N keeps N tasks busy on the ingest pool while the edits are measured, as files arriving in a
// watched folder keep it busy: the GUI thread's turns then show whether background work yields to it.

#include "bench/bench_canvas_doubles.h"
#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_selection_drop.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

using bench::intFromEnvironment;
using bench::percentile;
using bench::secondsSince;

qint64 statementCount = 0;
qint64 wholeSpaceReads = 0;
int pauseMs = 0;

/// The first three figures of /proc/loadavg.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("?");
}

/// Tasks that keep the ingest pool busy with work of their own (hashing a buffer over and over) until the object
/// goes, standing in for the ingest of many arriving files.
class BusyIngest
{
public:
    explicit BusyIngest(int tasks)
    {
        for (int i = 0; i < tasks; ++i) {
            NamedPools::start(ingestPool(), [this] {
                std::vector<quint64> buffer(4096, 1);
                quint64 sum = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    for (quint64 &value : buffer)
                        sum = value = value * 6364136223846793005ULL + sum + 1442695040888963407ULL;
                }
                m_sink.fetch_add(sum, std::memory_order_relaxed);
            });
        }
    }
    ~BusyIngest()
    {
        m_stop.store(true);
        ingestPool().waitForDone();
    }
    BusyIngest(const BusyIngest &) = delete;
    BusyIngest &operator=(const BusyIngest &) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_sink{0};
};

/// The longest GUI-thread turn while a kind of edit ran and the p95 of its edit calls, with the load.
void printTurns(const bench::TurnProbe &probe, const std::vector<double> &callWall)
{
    std::printf("                                   longest GUI turn %7.2f ms  edit call p95 %7.2f ms  (load %s)\n",
                std::max(probe.longestMilliseconds(), percentile(callWall, 1.0)), percentile(callWall, 0.95),
                loadAverage().constData());
}

/// Counts every statement and those that read the space's cards, groups or file references without a narrower key.
int countStatement(unsigned, void *, void *statement, void *)
{
    ++statementCount;
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    if (!sql)
        return 0;
    const QByteArray text(sql);
    if (text.startsWith("SELECT")
        && (text.contains("FROM cards WHERE session_id = ?") || text.contains("FROM groups WHERE session_id = ?")
            || text.contains("FROM file_refs WHERE session_id = ?"))
        && !text.contains(" AND id "))
        ++wholeSpaceReads;
    return 0;
}

/// The time a person takes between two drops, spent turning the event loop before an edit is measured: work that the
/// coordinator leaves to other threads between edits then counts as it would in use.
void restBeforeEdit()
{
    if (pauseMs <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(pauseMs, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Turns the event loop until the coordinator has published a snapshot (or a second has passed).
void awaitPublishedSnapshot(SessionCoordinator &coordinator, bool &published)
{
    if (published)
        return;
    QEventLoop loop;
    const auto connection = QObject::connect(&coordinator.publisher(), &SnapshotPublisher::changed, &loop, [&] {
        if (published)
            loop.quit();
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
}

/// The cards of the group as the published snapshot has them, moved by the offset.
QList<CardMove> carriedCards(const SessionCoordinator &coordinator, const QString &groupId, double dx, double dy)
{
    QList<CardMove> carried;
    for (const CardRecord &card : coordinator.publisher().snapshot().cards) {
        if (card.groupId == groupId)
            carried.append({card.id, card.x + dx, card.y + dy, card.zOrder});
    }
    return carried;
}

/// Runs `edit(i)` for each of `count` edits and prints the GUI-thread time from the edit to the published snapshot,
/// with the statements and whole-space reads per edit; false when an edit published nothing.
bool measureEdits(SessionCoordinator &coordinator, bool &published, const char *name, int count,
                  const std::function<void(int)> &edit)
{
    std::vector<double> cpu, wall, callWall;
    qint64 statements = 0, reads = 0;
    const bench::TurnProbe probe;
    for (int i = 0; i < count; ++i) {
        restBeforeEdit();
        statementCount = 0;
        wholeSpaceReads = 0;
        published = false;
        const double cpuStart = bench::threadCpuMilliseconds();
        const auto wallStart = bench::Clock::now();
        edit(i);
        callWall.push_back(secondsSince(wallStart) * 1e3);
        awaitPublishedSnapshot(coordinator, published);
        cpu.push_back(bench::threadCpuMilliseconds() - cpuStart);
        wall.push_back(secondsSince(wallStart) * 1e3);
        statements += statementCount;
        reads += wholeSpaceReads;
        if (!published) {
            std::printf("%s %d published no snapshot\n", name, i);
            return false;
        }
    }
    std::printf("%-34s GUI-thread CPU median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", name, percentile(cpu, 0.5),
                percentile(cpu, 0.9), percentile(cpu, 1.0));
    std::printf("                                   wall median %7.2f ms  p90 %7.2f ms\n", percentile(wall, 0.5),
                percentile(wall, 0.9));
    printTurns(probe, callWall);
    std::printf("statements per edit %.1f, whole-space reads per edit %.1f\n", double(statements) / count,
                double(reads) / count);
    return true;
}

/// Moves a card as soon as the view has shown the opened space, while its layers are still being built, and prints
/// the turns from the edit to the view's application of it; false when the space never showed or the edit never
/// reached the view.
bool measureFirstEditWhileLayersWait(SessionCoordinator &coordinator, CanvasView &view)
{
    if (!bench::spinEventsUntil([&] { return view.currentSnapshot() && !view.currentSnapshot()->cards.isEmpty(); },
                                60)) {
        std::printf("the view never showed the space\n");
        return false;
    }
    const qsizetype waiting = view.pendingCardLayerCount();
    const QList<CardRecord> &cards = coordinator.publisher().snapshot().cards;
    const auto card = std::find_if(cards.begin(), cards.end(), [](const CardRecord &c) { return bool(c.groupId); });
    if (card == cards.end()) {
        std::printf("no grouped card to move\n");
        return false;
    }
    const CardMove move{card->id, card->x + 10, card->y + 10, card->zOrder};
    const qsizetype cardCount = cards.size();
    const qint64 changesOnlyBefore = view.changesOnlyApplyCount();
    const bench::TurnProbe probe;
    const auto wallStart = bench::Clock::now();
    coordinator.cardEditing().applyCardMoves({move}, {}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                             false);
    const double callMs = secondsSince(wallStart) * 1e3;
    const bool shown = bench::spinEventsUntil(
        [&] {
            for (const CardRecord &c : view.currentSnapshot()->cards) {
                if (c.id == move.cardId)
                    return c.x == move.x && c.y == move.y;
            }
            return false;
        },
        10);
    const double shownMs = secondsSince(wallStart) * 1e3;
    if (!shown) {
        std::printf("the first edit never reached the view\n");
        return false;
    }
    std::printf("first edit right after opening (%lld of %lld layers still to build): edit call %.2f ms, shown after "
                "%.2f ms, longest GUI turn %.2f ms, changes only: %s  (load %s)\n",
                qlonglong(waiting), qlonglong(cardCount), callMs, shownMs,
                std::max(probe.longestMilliseconds(), callMs),
                view.changesOnlyApplyCount() > changesOnlyBefore ? "yes" : "no", loadAverage().constData());
    return true;
}

/// A space whose cards are all loose (no groups, as a flat folder opens): loose cards dropped elsewhere (keeping the
/// stacking, then raised to the top), links drawn between loose cards and deleted, and loose copies of a
/// card; false when an edit published nothing.
bool measureLooseEdits(SessionCoordinator &coordinator, bool &published, int moveCount)
{
    const CanvasSnapshot start = coordinator.publisher().snapshot();
    if (start.cards.size() < 2) {
        std::printf("no loose cards to move\n");
        return false;
    }
    const auto cardAt = [&](int i) -> CardRecord {
        const QString id = start.cards[qsizetype(i * 373) % start.cards.size()].id;
        for (const CardRecord &card : coordinator.publisher().snapshot().cards) {
            if (card.id == id)
                return card;
        }
        return start.cards.first();
    };
    for (const bool keepStacking : {true, false}) {
        const bool moves = measureEdits(coordinator, published,
                                        keepStacking ? "drop a loose card (stacking kept)" : "drop a loose card (raised)",
                                        moveCount, [&](int i) {
            const CardRecord card = cardAt(keepStacking ? i : i + moveCount);
            coordinator.cardEditing().applyCardMoves({CardMove{card.id, card.x + 37, card.y + 23, card.zOrder}}, {},
                                                     std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                                     keepStacking);
        });
        if (!moves)
            return false;
    }
    std::optional<QString> link;
    const bool links = measureEdits(coordinator, published, "draw a link or delete it (loose)", moveCount, [&](int i) {
        if (link) {
            coordinator.associationEditing().deleteAssociation(*link);
            link.reset();
            return;
        }
        if (const auto outcome = coordinator.associationEditing().createAssociation(cardAt(i).id, cardAt(i + 1).id))
            link = outcome->record.id;
    });
    if (!links)
        return false;
    return measureEdits(coordinator, published, "copy a loose card", moveCount, [&](int i) {
        const CardRecord card = cardAt(i);
        coordinator.cardEditing().copyCardsToGroups({CardMove{card.id, card.x + 60, card.y + 60}}, {});
    });
}

} // namespace

int main(int argc, char **argv)
{
    const bool withView = intFromEnvironment("ZELVO_BENCH_MOVE_VIEW", 0) != 0;
    if (withView)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = withView ? std::make_unique<QApplication>(argc, argv)
                                                     : std::make_unique<QCoreApplication>(argc, argv);
    bench::SpaceShape shape;
    shape.cards = intFromEnvironment("ZELVO_BENCH_MOVE_CARDS", 10'000);
    shape.groups = intFromEnvironment("ZELVO_BENCH_MOVE_GROUPS", 300, 0);
    shape.aspectRatio = 1.0;
    shape.distinctGroupZOrders = intFromEnvironment("ZELVO_BENCH_MOVE_DISTINCT_Z", 0) != 0;
    const int moveCount = intFromEnvironment("ZELVO_BENCH_MOVES", 40);
    // 0 is a valid pause: edits back to back.
    pauseMs = intFromEnvironment("ZELVO_BENCH_MOVE_PAUSE_MS", 100, 0);

    // ZELVO_BENCH_MOVE_DB names a database file to work in (made anew), with a write-ahead log as the application keeps
    // one: each edit's commit then syncs the log, as in the running window.
    const QByteArray databaseFile = qgetenv("ZELVO_BENCH_MOVE_DB");
    if (!databaseFile.isEmpty()) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(QString::fromLocal8Bit(databaseFile + suffix));
    }
    const std::shared_ptr<DatabaseQueue> db = databaseFile.isEmpty()
        ? DatabaseQueue::openInMemory()
        : DatabaseQueue::open(QString::fromLocal8Bit(databaseFile));
    if (!databaseFile.isEmpty() && !db->useWriteAheadLog())
        std::printf("the database file keeps a rollback journal\n");
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = bench::writeSpaces(db, shape, {QStringLiteral("Bench")}).first();

    const auto coordinator = SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {});
    std::unique_ptr<CanvasView> view;
    std::unique_ptr<CanvasController> controller;
    if (withView) {
        view = std::make_unique<CanvasView>(std::make_shared<ThumbnailCache>(
            ThumbnailCache::defaultBudgetBytes, std::make_shared<bench::InstantThumbnails>()));
        view->resize(1440, 900);
        view->appliesChangesOnly = intFromEnvironment("ZELVO_BENCH_MOVE_FULL_APPLY", 0) == 0;
        controller = std::make_unique<CanvasController>(*view);
        coordinator->attach(view->port());
        std::printf("edits are shown in a canvas view\n");
    }
    // The first edit right after the space opened, while the view still builds its card layers in slices.
    if (view && shape.groups > 0 && !measureFirstEditWhileLayersWait(*coordinator, *view))
        return 1;
    // Let the start-up work (back-fills, frame healing, the rows read ahead for the first edit) settle before
    // measuring: on a busy machine the workers may not have got to it within the second the loop turns, and the first
    // edit would then do their work.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    NamedPools::drain(10'000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    db->write([](Database &database) {
        sqlite3_trace_v2(database.handle(), SQLITE_TRACE_STMT, countStatement, nullptr);
    });

    std::optional<BusyIngest> busy;
    if (const int busyTasks = intFromEnvironment("ZELVO_BENCH_MOVE_BUSY", 0, 0); busyTasks > 0) {
        busy.emplace(busyTasks);
        std::printf("%d tasks keep the ingest pool busy\n", busyTasks);
    }
    const CanvasSnapshot start = coordinator->publisher().snapshot();
    std::printf("space of %lld cards in %lld groups (group z-orders: %s)\n", qlonglong(start.cards.size()),
                qlonglong(start.groups.size()), shape.distinctGroupZOrders ? "distinct" : "all 0");
    bool published = false;
    QObject::connect(&coordinator->publisher(), &SnapshotPublisher::fieldChanged, coordinator.get(),
                     [&](SnapshotPublisher::Field field) {
                         if (field == SnapshotPublisher::Field::snapshot)
                             published = true;
                     });
    if (shape.groups == 0)
        return measureLooseEdits(*coordinator, published, moveCount) ? 0 : 1;
    std::vector<CardRecord> grouped;
    for (const CardRecord &card : start.cards) {
        if (card.groupId)
            grouped.push_back(card);
    }
    if (grouped.empty() || start.groups.size() < 2) {
        std::printf("no grouped cards to move\n");
        return 1;
    }

    std::vector<double> cpu, wall, cpuWithin, cpuInto, callWall;
    qint64 statements = 0, reads = 0;
    std::optional<bench::TurnProbe> probe(std::in_place);
    for (int i = 0; i < moveCount; ++i) {
        // A card of a different group each time; even moves stay in the group, odd ones go into the next group.
        // The card as the published snapshot has it now (an earlier move may have taken it elsewhere).
        const QString cardId = grouped[size_t(i * 37) % grouped.size()].id;
        const QList<CardRecord> &cards = coordinator->publisher().snapshot().cards;
        const auto found = std::find_if(cards.begin(), cards.end(), [&](const CardRecord &c) { return c.id == cardId; });
        if (found == cards.end() || !found->groupId)
            continue;
        const CardRecord card = *found;
        const QList<GroupRecord> &groups = coordinator->publisher().snapshot().groups;
        QList<CardGroupChange> changes;
        double x = card.x + 10, y = card.y + 10;
        if (i % 2) {
            const qsizetype index = std::find_if(groups.begin(), groups.end(),
                                                 [&](const GroupRecord &g) { return g.id == card.groupId; })
                                    - groups.begin();
            const GroupRecord &next = groups[(index + 1) % groups.size()];
            changes.append({card.id, next.id});
            x = next.x + 20;
            y = next.y + 60;
        }
        restBeforeEdit();
        statementCount = 0;
        wholeSpaceReads = 0;
        published = false;
        const double cpuStart = bench::threadCpuMilliseconds();
        const auto wallStart = bench::Clock::now();
        coordinator->cardEditing().applyCardMoves({CardMove{card.id, x, y, card.zOrder}}, changes, std::nullopt,
                                              std::nullopt, CanvasOperationKind::MoveCards, false);
        callWall.push_back(secondsSince(wallStart) * 1e3);
        awaitPublishedSnapshot(*coordinator, published);
        cpu.push_back(bench::threadCpuMilliseconds() - cpuStart);
        (i % 2 ? cpuInto : cpuWithin).push_back(cpu.back());
        wall.push_back(secondsSince(wallStart) * 1e3);
        statements += statementCount;
        reads += wholeSpaceReads;
        if (!published) {
            std::printf("move %d published no snapshot\n", i);
            return 1;
        }
    }
    std::printf("move one card (%d moves)           GUI-thread CPU median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n",
                moveCount, percentile(cpu, 0.5), percentile(cpu, 0.9), percentile(cpu, 1.0));
    std::printf("                                   wall median %7.2f ms  p90 %7.2f ms  (goal: GUI thread < 16 ms)\n",
                percentile(wall, 0.5), percentile(wall, 0.9));
    printTurns(*probe, callWall);
    std::printf("  within its group: GUI-thread CPU median %7.2f ms; into another group: median %7.2f ms\n",
                percentile(cpuWithin, 0.5), percentile(cpuInto, 0.5));
    std::printf("statements per move %.1f, whole-space reads per move %.1f\n", double(statements) / moveCount,
                double(reads) / moveCount);

    // Groups: even moves drag a group with its cards, odd ones resize a group in place.
    std::vector<double> groupCpu, groupWall, dragCpu, resizeCpu;
    statements = 0;
    reads = 0;
    callWall.clear();
    probe.emplace();
    for (int i = 0; i < moveCount; ++i) {
        const QList<GroupRecord> &groups = coordinator->publisher().snapshot().groups;
        const GroupRecord group = groups[(i * 7) % groups.size()];
        restBeforeEdit();
        statementCount = 0;
        wholeSpaceReads = 0;
        published = false;
        QList<CardMove> carried;
        if (i % 2 == 0) {
            for (const CardRecord &card : coordinator->publisher().snapshot().cards) {
                if (card.groupId == group.id)
                    carried.append({card.id, card.x + 10, card.y + 10, card.zOrder});
            }
        }
        const double cpuStart = bench::threadCpuMilliseconds();
        const auto wallStart = bench::Clock::now();
        if (i % 2 == 0)
            coordinator->groupEditing().applyGroupMoves(
                {GroupMove{group.id, QRectF(group.x + 10, group.y + 10, group.w, group.h)}}, carried, std::nullopt);
        else
            coordinator->groupEditing().moveGroup(group.id, QRectF(group.x, group.y, group.w + 10, group.h + 10));
        callWall.push_back(secondsSince(wallStart) * 1e3);
        awaitPublishedSnapshot(*coordinator, published);
        groupCpu.push_back(bench::threadCpuMilliseconds() - cpuStart);
        (i % 2 ? resizeCpu : dragCpu).push_back(groupCpu.back());
        groupWall.push_back(secondsSince(wallStart) * 1e3);
        statements += statementCount;
        reads += wholeSpaceReads;
        if (!published) {
            std::printf("group move %d published no snapshot\n", i);
            return 1;
        }
    }
    std::printf("move one group (%d moves)          GUI-thread CPU median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n",
                moveCount, percentile(groupCpu, 0.5), percentile(groupCpu, 0.9), percentile(groupCpu, 1.0));
    std::printf("                                   wall median %7.2f ms  p90 %7.2f ms  (goal: GUI thread < 16 ms)\n",
                percentile(groupWall, 0.5), percentile(groupWall, 0.9));
    printTurns(*probe, callWall);
    probe.reset();
    std::printf("  dragged with its cards: GUI-thread CPU median %7.2f ms; resized: median %7.2f ms\n",
                percentile(dragCpu, 0.5), percentile(resizeCpu, 0.5));
    std::printf("statements per group move %.1f, whole-space reads per group move %.1f\n",
                double(statements) / moveCount, double(reads) / moveCount);

    // Nesting: even edits nest a group into the next one (which is re-laid), odd ones lift it out again to where it
    // stood.
    GroupRecord nested;
    const bool nestings = measureEdits(*coordinator, published, "nest a group and lift it out", moveCount, [&](int i) {
        const QList<GroupRecord> &groups = coordinator->publisher().snapshot().groups;
        if (i % 2 == 0) {
            const qsizetype index = (i * 11) % (groups.size() - 1);
            nested = groups[index];
            const GroupRecord &target = groups[index + 1];
            const double dx = target.x + 40 - nested.x, dy = target.y + 80 - nested.y;
            coordinator->groupEditing().reparentPlainGroup(nested.id, target.id,
                                                      QRectF(nested.x + dx, nested.y + dy, nested.w, nested.h),
                                                      carriedCards(*coordinator, nested.id, dx, dy), true);
        } else {
            const auto now = std::find_if(groups.begin(), groups.end(),
                                          [&](const GroupRecord &g) { return g.id == nested.id; });
            if (now == groups.end())
                return; // the nesting was refused: nothing is published, and the run stops
            const double dx = nested.x - now->x, dy = nested.y - now->y;
            coordinator->groupEditing().liftSubgroup(nested.id, QRectF(nested.x, nested.y, nested.w, nested.h),
                                                carriedCards(*coordinator, nested.id, dx, dy), true);
        }
    });
    if (!nestings)
        return 1;

    // Dropped selections: a group dragged with its cards, and a card of the next group put into the one after.
    const bool drops = measureEdits(*coordinator, published, "drop a selection", moveCount, [&](int i) {
        const CanvasSnapshot &now = coordinator->publisher().snapshot();
        const qsizetype index = (i * 13) % (now.groups.size() - 2);
        const GroupRecord dragged = now.groups[index];
        const GroupRecord &source = now.groups[index + 1];
        const GroupRecord &target = now.groups[index + 2];
        const auto card = std::find_if(now.cards.begin(), now.cards.end(),
                                       [&](const CardRecord &c) { return c.groupId == source.id; });
        if (card == now.cards.end())
            return;
        CanvasSelectionDrop drop;
        drop.groupFrames = {{dragged.id, QRectF(dragged.x + 10, dragged.y + 10, dragged.w, dragged.h)}};
        drop.cardMoves = carriedCards(*coordinator, dragged.id, 10, 10);
        drop.cardMoves.append({card->id, target.x + 20, target.y + 60, card->zOrder});
        drop.cardGroupChanges = {{card->id, target.id}};
        drop.raiseIslands = {{dragged.id}, {card->id}};
        coordinator->groupEditing().dropSelection(drop);
    });
    if (!drops)
        return 1;

    // Layout edits: a group arranged by name, then compactly again.
    const bool layouts = measureEdits(*coordinator, published, "arrange a group", moveCount, [&](int i) {
        const QList<GroupRecord> &groups = coordinator->publisher().snapshot().groups;
        const GroupRecord &group = groups[(i / 2 * 17) % groups.size()];
        coordinator->groupEditing().arrangeGroup(group.id, i % 2 ? GroupRecord::ArrangementRule::Compact
                                                            : GroupRecord::ArrangementRule::Name);
    });
    if (!layouts)
        return 1;

    // The first card of the group as the published snapshot has it; none when the group holds none.
    const auto firstCardOf = [&](const QString &groupId) -> std::optional<CardRecord> {
        for (const CardRecord &card : coordinator->publisher().snapshot().cards) {
            if (card.groupId == groupId)
                return card;
        }
        return std::nullopt;
    };
    const auto groupAt = [&](int i) { return coordinator->publisher().snapshot().groups.at((i * 23) % 250); };

    // A group collapsed, then expanded again.
    const bool collapses = measureEdits(*coordinator, published, "collapse or expand a group", moveCount,
                                        [&](int i) { coordinator->cardEditing().toggleGroupCollapsed(groupAt(i / 2).id); });
    if (!collapses)
        return 1;

    const bool renames = measureEdits(*coordinator, published, "rename a group", moveCount, [&](int i) {
        coordinator->groupEditing().commitGroupRename(groupAt(i).id, QStringLiteral("Renamed %1").arg(i));
    });
    if (!renames)
        return 1;

    // A link drawn between cards of two groups, then deleted.
    std::optional<QString> link;
    const bool links = measureEdits(*coordinator, published, "draw a link or delete it", moveCount, [&](int i) {
        if (link) {
            coordinator->associationEditing().deleteAssociation(*link);
            link.reset();
            return;
        }
        const std::optional<CardRecord> from = firstCardOf(groupAt(i).id);
        const std::optional<CardRecord> to = firstCardOf(groupAt(i + 1).id);
        if (!from || !to)
            return;
        if (const auto outcome = coordinator->associationEditing().createAssociation(from->id, to->id))
            link = outcome->record.id;
    });
    if (!links)
        return 1;

    // Two cards of a group made a new group, which is then dissolved.
    std::optional<QString> made;
    const bool groupings = measureEdits(*coordinator, published, "make a group or dissolve it", moveCount, [&](int i) {
        if (made) {
            coordinator->groupEditing().dissolveGroup(*made);
            made.reset();
            return;
        }
        const std::optional<CardRecord> first = firstCardOf(groupAt(i).id);
        const std::optional<CardRecord> second = firstCardOf(groupAt(i + 1).id);
        if (!first || !second)
            return;
        made = coordinator->groupEditing().moveCardsToNewGroup({first->id, second->id}, QStringLiteral("Made"), false);
    });
    if (!groupings)
        return 1;

    // A card taken out of its group to the loose cards, keeping the stacking, then put back into its group.
    std::optional<CardRecord> outside;
    const bool takeOuts = measureEdits(*coordinator, published, "take a card out to the loose cards", moveCount,
                                       [&](int i) {
        if (outside) {
            const GroupRecord &home = *std::find_if(
                coordinator->publisher().snapshot().groups.begin(), coordinator->publisher().snapshot().groups.end(),
                [&](const GroupRecord &g) { return g.id == outside->groupId; });
            coordinator->cardEditing().applyCardMoves({CardMove{outside->id, home.x + 20, home.y + 60, outside->zOrder}},
                                                  {{outside->id, home.id}}, std::nullopt, std::nullopt,
                                                  CanvasOperationKind::MoveCards, false);
            outside.reset();
            return;
        }
        outside = firstCardOf(groupAt(i).id);
        if (outside)
            coordinator->cardEditing().applyCardMoves({CardMove{outside->id, outside->x - 400, outside->y, outside->zOrder}},
                                                  {{outside->id, std::nullopt}}, std::nullopt, std::nullopt,
                                                  CanvasOperationKind::MoveCards, true);
    });
    if (!takeOuts)
        return 1;

    // A further card of a file put into another group.
    const bool copies = measureEdits(*coordinator, published, "copy a card into a group", moveCount, [&](int i) {
        const GroupRecord target = groupAt(i + 1);
        if (const std::optional<CardRecord> source = firstCardOf(groupAt(i).id))
            coordinator->cardEditing().copyCardsToGroups({CardMove{source->id, target.x + 20, target.y + 60}},
                                                     {{source->id, target.id}});
    });
    if (view)
        std::printf("view applications of the changes only: %lld (%s)\n", qlonglong(view->changesOnlyApplyCount()),
                    view->appliesChangesOnly ? "allowed" : "every application visits every card");
    return copies ? 0 : 1;
}
