// Navigation on a large space, in the application's window: a burst of ZELVO_BENCH_NAV_REPORTS viewport reports
// (1,000; the cost of one, and the writes it leads to: one), revealing a card inside two collapsed groups on a space
// of ZELVO_BENCH_NAV_CARDS cards (10,000), showing ZELVO_BENCH_NAV_HITS search hits (5,000), the canvas action
// scene after a selection change, each timed ZELVO_BENCH_NAV_ROUNDS times (20), and words typed into the search
// field: from the keystroke to the highlighted hits (the 200 ms pause after typing included), with the GUI thread's
// longest turn meanwhile, beside `grep -ci` over the same names in a file. All run on the GUI thread; the goal of
// each turn is under 16 ms, one frame. ZELVO_BENCH_NAV_TRACE prints each reveal round's call and its turns over 2 ms
// (wall/CPU), with steady-clock times to match a profile taken with the monotonic clock.

#include "bench/bench_figures.h"
#include "bench/bench_grep_peer.h"
#include "bench/bench_turn_probe.h"
#include "bench/bench_space.h"

#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

void settle(int turns = 20)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void printNavigationFigure(const char *what, std::vector<double> milliseconds)
{
    std::printf("%-52s median %8.3f ms  p90 %8.3f ms  p95 %8.3f ms  max %8.3f ms  (goal: < 16 ms)\n", what,
                bench::percentile(milliseconds, 0.5), bench::percentile(milliseconds, 0.9),
                bench::percentile(milliseconds, 0.95), bench::percentile(milliseconds, 1.0));
}

void printNavigationLoad()
{
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
}

qint64 viewportWrites(DatabaseQueue &db)
{
    qint64 count = 0;
    db.read([&](Database &database) {
        count = database.fetchOne("SELECT COUNT(*) AS n FROM bench_viewport_writes")->value(u"n").toInt64();
    });
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printNavigationLoad();
    bench::SpaceShape shape;
    shape.cards = bench::intFromEnvironment("ZELVO_BENCH_NAV_CARDS", 10'000);
    const int reports = bench::intFromEnvironment("ZELVO_BENCH_NAV_REPORTS", 1'000);
    const int hitCount = bench::intFromEnvironment("ZELVO_BENCH_NAV_HITS", 5'000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_NAV_ROUNDS", 20);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = bench::writeSpaces(db, shape, {QStringLiteral("Bench")}).first();
    // Two groups, one inside the other, both collapsed; and a record of every write of the stored viewport.
    QString outer, inner;
    db->write([&](Database &database) {
        const std::vector<Row> groups =
            database.fetchAll("SELECT id FROM groups WHERE session_id = ? ORDER BY rowid LIMIT 2", {sessionId});
        outer = groups.at(0).value(u"id").toText();
        inner = groups.at(1).value(u"id").toText();
        database.execute("UPDATE groups SET collapsed = 1 WHERE id IN (?, ?)", {outer, inner});
        database.execute("UPDATE groups SET parent_id = ? WHERE id = ?", {outer, inner});
        database.execute("CREATE TABLE bench_viewport_writes (viewport TEXT)");
        database.execute("CREATE TRIGGER bench_viewport_written AFTER UPDATE OF canvas_viewport ON sessions "
                         "BEGIN INSERT INTO bench_viewport_writes VALUES (NEW.canvas_viewport); END");
    });

    const std::shared_ptr<AppModel> model = AppModel::create(db, prefs);
    MainWindow window;
    window.resize(1440, 900);
    window.setModel(model);
    window.show();
    model->openWorkspace(sessionId);
    if (!bench::spinEventsUntil([&] {
            SessionWindow *session = window.sessionWindow();
            CanvasArea *area = session ? session->canvasArea() : nullptr;
            return area && area->host() && area->host()->canvasView();
        })) {
        std::fprintf(stderr, "the space did not open\n");
        return 1;
    }
    settle(40);
    const SpaceParts space(model->coordinator());
    const CanvasSnapshot &snapshot = space.publisher().snapshot();
    std::printf("space of %lld cards\n", qlonglong(snapshot.cards.size()));

    // A burst of viewport reports: constant work per report, one write after the quiet.
    const qint64 writesBefore = viewportWrites(*db);
    std::vector<double> perReportUs;
    const auto burstStart = bench::Clock::now();
    for (int i = 0; i < reports; ++i) {
        const auto start = bench::Clock::now();
        space.viewLink().viewDidChangeViewport({double(i), double(-i), 1.0 + (i % 10) / 10.0});
        perReportUs.push_back(bench::secondsSince(start) * 1e6);
    }
    const double burstMs = bench::secondsSince(burstStart) * 1e3;
    bench::spinEventsUntil([&] { return viewportWrites(*db) > writesBefore; }, 5);
    settle(60);
    std::printf("%d viewport reports: %.2f ms in all, median %.2f us, max %.2f us per report; %lld write(s)\n",
                reports, burstMs, bench::percentile(perReportUs, 0.5), bench::percentile(perReportUs, 1.0),
                qlonglong(viewportWrites(*db) - writesBefore));

    // Revealing a card of the inner collapsed group: both groups expand and the view scrolls to it.
    QString hidden;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == inner) {
            hidden = card.id;
            break;
        }
    }
    // Each round first closes both groups again and scrolls away (not timed), so that every round really opens
    // them. The call is timed in wall and GUI-thread CPU time; the turns after it (the view's sliced layer builds,
    // the scroll) are watched by a probe, and the longest of the call and those turns is the reveal's longest turn.
    std::vector<double> revealMs, revealCpuMs, afterTurnMs, afterTurnCpuMs, longestTurnMs;
    int missed = 0;
    for (int round = 0; round < rounds && !hidden.isEmpty(); ++round) {
        const qint64 readsBeforeCollapse = space.publisher().canvasRows().fullReadCount();
        space.cardEditing().materializeGroupVisibility({outer, inner}, true, false);
        const qint64 collapseReads = space.publisher().canvasRows().fullReadCount() - readsBeforeCollapse;
        space.viewLink().viewDidChangeViewport({5000.0 + round, 5000.0, 1.0});
        settle(40);
        const qint64 readsBeforeReveal = space.publisher().canvasRows().fullReadCount();
        const double cpuStart = bench::threadCpuMilliseconds();
        const auto start = bench::Clock::now();
        space.navigation().revealCardOnCanvas(hidden);
        revealMs.push_back(bench::secondsSince(start) * 1e3);
        revealCpuMs.push_back(bench::threadCpuMilliseconds() - cpuStart);
        bench::TurnProbe probe;
        probe.startTurn();
        const auto after = bench::Clock::now();
        while (bench::secondsSince(after) < 0.5)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        afterTurnMs.push_back(probe.longestMilliseconds());
        if (qEnvironmentVariableIsSet("ZELVO_BENCH_NAV_TRACE")) {
            const auto mono = [](bench::Clock::time_point t) {
                return std::chrono::duration<double>(t.time_since_epoch()).count();
            };
            std::printf("round %d: full row reads: collapse %lld, reveal %lld; call at %.6f %.2f ms (cpu %.2f); "
                        "longest ends %.6f; turns:",
                        round, qlonglong(collapseReads),
                        qlonglong(space.publisher().canvasRows().fullReadCount() - readsBeforeReveal), mono(start),
                        revealMs.back(), revealCpuMs.back(), mono(probe.longestEndedAt()));
            for (size_t t = 0; t < probe.turns().size(); ++t)
                if (probe.turns()[t] > 2)
                    std::printf(" #%zu %.1f/%.1f", t, probe.turns()[t], probe.turnCpuMilliseconds()[t]);
            std::printf("\n");
        }
        afterTurnCpuMs.push_back(probe.longestCpuMilliseconds());
        longestTurnMs.push_back(std::max(revealMs.back(), afterTurnMs.back()));
        if (!space.selection().selectedCardIds().contains(hidden))
            ++missed;
    }
    printNavigationFigure("reveal through two collapsed groups (wall)", revealMs);
    printNavigationFigure("reveal through two collapsed groups (GUI CPU)", revealCpuMs);
    printNavigationFigure("longest GUI turn after the reveal (wall)", afterTurnMs);
    printNavigationFigure("longest GUI turn after the reveal (GUI CPU)", afterTurnCpuMs);
    printNavigationFigure("longest reveal turn (wall)", longestTurnMs);
    if (missed > 0)
        std::printf("the revealed card was not selected in %d round(s)\n", missed);
    printNavigationLoad();

    // Search hits over many files, shown and stepped to the first.
    QStringList hits;
    for (const CardRecord &card : snapshot.cards) {
        if (hits.size() >= hitCount)
            break;
        hits.append(card.fileRefId);
    }
    std::vector<double> hitsMs;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        space.navigation().revealSearchHits(hits);
        hitsMs.push_back(bench::secondsSince(start) * 1e3);
        settle(2);
        space.navigation().clearSearch();
        settle(2);
    }
    std::printf("search hits: %lld files\n", qlonglong(hits.size()));
    printNavigationFigure("revealSearchHits", hitsMs);

    // The scene the island and the menus read, after the selection changed.
    QSet<QString> some, other;
    for (const CardRecord &card : snapshot.cards) {
        if (some.size() < 200)
            some.insert(card.id);
        else if (other.size() < 200)
            other.insert(card.id);
    }
    std::vector<double> sceneMs;
    for (int round = 0; round < rounds; ++round) {
        space.selection().selectCardsOnCanvas(round % 2 ? some : other);
        const auto start = bench::Clock::now();
        const CanvasActionScene scene = CanvasActions::scene(*space.coordinator());
        sceneMs.push_back(bench::secondsSince(start) * 1e3);
        Q_UNUSED(scene);
    }
    printNavigationFigure("canvas action scene after a selection change", sceneMs);

    // Words typed into the search field, as the field hands them over: the pipeline reads and judges the space's
    // files off the GUI thread; the GUI thread only shows the hits.
    const QString names = dir.filePath(QStringLiteral("names.txt"));
    if (!bench::writeFileNames(snapshot, names))
        return 1;
    for (const QString &query : bench::grepPeerQueries()) {
        std::vector<double> typedMs;
        double longestTurn = 0;
        qint64 shown = 0;
        for (int round = 0; round < rounds; ++round) {
            space.navigation().clearSearch();
            settle(2);
            bench::TurnProbe probe;
            const auto start = bench::Clock::now();
            space.navigation().updateSearch(query);
            if (!bench::spinEventsUntil([&] { return space.navigation().searchActive(); }, 30)) {
                std::fprintf(stderr, "the search for %s never showed\n", qPrintable(query));
                return 1;
            }
            typedMs.push_back(bench::secondsSince(start) * 1e3);
            longestTurn = std::max(longestTurn, probe.longestMilliseconds());
            shown = space.navigation().searchMatchCount();
        }
        const bench::GrepPeer grep = bench::grepCountInsensitive(query, names, rounds);
        const double typed = bench::median(typedMs);
        const double pipeline = std::max(0.0, typed - 200.0);
        const double peer = grep.medianMilliseconds;
        std::printf("typed \"%s\": %lld hit card(s) (grep: %lld name(s)); keystroke to hits median %.1f ms "
                    "(%.1f ms after the 200 ms pause), grep -ci %.1f ms, ratio %.2f; longest GUI turn %.2f ms "
                    "(goal: < 16 ms)\n",
                    qPrintable(query), qlonglong(shown), qlonglong(grep.count), typed, pipeline, peer,
                    peer > 0 ? pipeline / peer : 0.0, longestTurn);
    }
    printNavigationLoad();
    return 0;
}
