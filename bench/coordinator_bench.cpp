// Opening a large space through the coordinator: construct and load, one rebuild after moving a card, and one
// position-only rebuild. Every part of the load is one statement per table, whatever the number of cards. Then a
// space opening with a stale read standing in and every group frame stale: the GUI thread's share of reloading it
// and healing its frames, beside what healing them on the GUI thread costs there.

#include "kit/base/ids.h"
#include "kit/coordinator/core/group_frame_healer.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace zelvo;

namespace {

constexpr int cardCount = 10000;
constexpr int groupCount = 500;

QString seedSpace(const std::shared_ptr<DatabaseQueue> &db)
{
    const QString sessionId = SessionStore(db).createSession("Bench", {}, QDateTime::currentDateTimeUtc()).id;
    db->write([&](Database &database) {
        QStringList groupIds;
        for (int g = 0; g < groupCount; ++g) {
            const QString id = newIdentifier();
            groupIds.append(id);
            database.execute("INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES (?, ?, 'G', ?, ?, 10, 10)",
                             {id, sessionId, (g % 25) * 2000.0, (g / 25) * 2000.0});
        }
        for (int c = 0; c < cardCount; ++c) {
            const QString ref = newIdentifier();
            const QString path = QStringLiteral("/bench/file-%1.jpg").arg(c);
            database.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                             "file_type, status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, 'image', 'ok', 1.5)",
                             {ref, sessionId, path, path});
            // Most cards in groups, laid out in small grids; every twentieth loose.
            const bool loose = c % 20 == 0;
            const int g = c % groupCount;
            const int slot = c / groupCount;
            database.execute("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y) VALUES (?, ?, ?, ?, ?, ?)",
                             {newIdentifier(), sessionId, ref, loose ? SqlValue() : SqlValue(groupIds[g]),
                              (g % 25) * 2000.0 + (slot % 5) * 182.0, (g / 25) * 2000.0 + (slot / 5) * 230.0});
        }
    });
    return sessionId;
}

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

void makeEveryFrameStale(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    db->write([&](Database &database) {
        database.execute("UPDATE groups SET w = 10, h = 10 WHERE session_id = ?", {sessionId});
    });
}

/// Time the GUI thread spent, from the opening of a stale stand-in until its healed frames are published.
struct StandInFigures
{
    double construct = 0;
    double busy = 0;
    double longestTurn = 0;
    double wall = 0;
    bool healed = false;
};

StandInFigures openStaleStandIn(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    makeEveryFrameStale(db, sessionId);
    PreparedWorkspaceCanvas prepared;
    prepared.database = db;
    prepared.sessionId = sessionId;
    prepared.snapshot = SnapshotPublisher::loadSnapshot(db, sessionId);
    prepared.stamp = DatabaseStamp::read(*db);
    prepared.standsInWhenStale = true;
    db->write([&](Database &database) {
        database.execute("UPDATE sessions SET name = 'raced' WHERE id = ?", {sessionId});
    });

    StandInFigures figures;
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer timer;
    timer.start();
    const auto coordinator =
        SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {}, std::move(prepared));
    figures.construct = milliseconds(timer);
    const SnapshotPublisher &publisher = coordinator->publisher();
    const auto settled = [&] {
        if (!publisher.snapshotStamp() || publisher.isReloadPending() || coordinator->hasPendingWatchWork())
            return false;
        // Groups whose cards are all loose have nothing to enclose and keep their frames.
        QSet<QString> holding;
        for (const CardRecord &card : publisher.snapshot().cards)
            if (card.groupId)
                holding.insert(*card.groupId);
        return std::all_of(publisher.snapshot().groups.cbegin(), publisher.snapshot().groups.cend(),
                           [&](const GroupRecord &group) { return group.w > 10 || !holding.contains(group.id); });
    };
    // Each turn of the event loop is GUI-thread work; the waits between turns are not.
    while (!settled() && wall.elapsed() < 120000) {
        timer.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double turn = milliseconds(timer);
        figures.busy += turn;
        figures.longestTurn = std::max(figures.longestTurn, turn);
        QThread::msleep(1);
    }
    figures.healed = settled();
    figures.wall = milliseconds(wall);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const auto db = DatabaseQueue::open(folder.filePath("bench.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = seedSpace(db);

    QElapsedTimer timer;
    timer.start();
    const auto coordinator = SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {});
    const double open = milliseconds(timer);
    // A second open finds every frame healed by the first.
    timer.restart();
    const auto reopened = SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {});
    const double reopen = milliseconds(timer);

    const CardRecord moved = coordinator->publisher().snapshot().cards.first();
    SessionStore(db).updateCardPosition(moved.id, moved.x + 40, moved.y + 40, moved.zOrder, sessionId);
    timer.restart();
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    const double rebuild = milliseconds(timer);
    timer.restart();
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    const double positionOnly = milliseconds(timer);

    std::printf("space: %d cards, %d groups (%lld cards loaded)\n", cardCount, groupCount,
                qlonglong(coordinator->publisher().snapshot().cards.size()));
    std::printf("construct and load (first open, frames healed): %8.1f ms\n", open);
    std::printf("construct and load (healed space):              %8.1f ms\n", reopen);
    std::printf("rebuild after moving one card:                  %8.1f ms\n", rebuild);
    std::printf("position-only rebuild:                          %8.1f ms\n", positionOnly);

    const StandInFigures standIn = openStaleStandIn(db, sessionId);
    // What healing the same frames on the GUI thread costs there: the read of every group and card, the plan and
    // the write.
    makeEveryFrameStale(db, sessionId);
    timer.restart();
    const CanvasSnapshot snapshot = SnapshotPublisher::loadSnapshot(db, sessionId);
    const double loadOnly = milliseconds(timer);
    timer.restart();
    const GroupFrameHealer::Plan plan = GroupFrameHealer::plan(*db, sessionId, snapshot);
    GroupFrameHealer::write(db, sessionId, plan);
    const double healHere = milliseconds(timer);
    std::printf("stale stand-in, %d stale frames: construct %8.1f ms, GUI busy %8.1f ms (longest turn %.1f ms), "
                "healed and published after %.1f ms%s\n",
                groupCount, standIn.construct, standIn.busy, standIn.longestTurn, standIn.wall,
                standIn.healed ? "" : " (NOT SETTLED)");
    std::printf("the same heal on the GUI thread (rows, plan, write): %8.1f ms (a snapshot load: %.1f ms)\n",
                healHere, loadOnly);
    return 0;
}
