// The organize views, offscreen on the CPU. In the audit dock: a proposal of 500 groups shown (from the dock's making
// to its first painted frame), one keystroke in a group's name (the rename, the republished proposal and the frame),
// and 1,000 progress reports a second on the strip for two seconds. In the inspector: the review of 20,000 new files
// in 1,000 folders (first show, scroll frames), a review of one folder of 500 new files (the same) and the overview
// of 2,000 groups (first show, pointer moves). Each prints the longest GUI-thread turn and the p95 of its steps; the
// goal is every turn under 16 ms. Sizes: ZELVO_BENCH_GROUPS, ZELVO_BENCH_REPORTS, ZELVO_BENCH_PENDING,
// ZELVO_BENCH_FOLDERS, ZELVO_BENCH_BIG_FOLDER (0 leaves it out), ZELVO_BENCH_OVERVIEW_GROUPS;
// ZELVO_BENCH_NAME_TURNS=MS prints the event of every turn of at least MS milliseconds.

#include "bench/bench_figures.h"
#include "bench/bench_first_use.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_names.h"
#include "bench/bench_turn_probe.h"

#include "app/audit/audit_dock_view.h"
#include "app/details/details_panel.h"
#include "app/organize/organize_panel_views.h"
#include "app/organize/organize_proposal_view.h"
#include "app/organize/organize_views.h"
#include "app/organize/review_rules.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/kit/coordinator/organize_testing.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

OrganizeProposal largeProposal(int groups)
{
    OrganizeProposal proposal;
    for (int i = 0; i < groups; ++i) {
        OrganizeProposal::Group group;
        group.id = QStringLiteral("g%1").arg(i);
        group.name = QStringLiteral("分组 %1").arg(i, 3, 10, QLatin1Char('0'));
        // Every fifth group nests under the one before it.
        if (i % 5 == 4)
            group.parentId = QStringLiteral("g%1").arg(i - 1);
        for (int file = 0; file < 4; ++file)
            group.fileRefIds.append(QStringLiteral("ref-%1-%2").arg(i).arg(file));
        proposal.groups.append(group);
    }
    proposal.unsorted = {QStringLiteral("ref-unsorted")};
    return proposal;
}

void paintFrame(QWidget &widget, QImage &frame)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    widget.render(&painter);
}

/// Turns the event loop until nothing is queued any more, work handed to a worker pool included.
void drainTurns()
{
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
    bench::spinEventsUntil([] { return NamedPools::isIdle(); }, 10);
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
}

/// The inspector as the window holds it, 292 wide and 900 tall, made and shown on the given scene and painted once.
std::unique_ptr<InspectorPanel> shownInspector(const std::shared_ptr<SessionCoordinator> &coordinator,
                                               const InspectorServices &services, std::optional<InspectorScene> scene,
                                               QImage &frame)
{
    auto panel = std::make_unique<InspectorPanel>(coordinator, services);
    panel->resize(frame.size());
    panel->show();
    if (scene)
        panel->setScene(*scene);
    paintFrame(*panel, frame);
    return panel;
}

/// Five first shows of a fresh inspector: each from its making to its painted frame, and the longest GUI-thread turn,
/// the show's own or one of those that follow it until the queue is empty.
struct FirstShows
{
    std::vector<double> shows;
    std::vector<double> turns;
    std::vector<double> turnsCpu;
};
FirstShows measureFirstShows(const std::shared_ptr<SessionCoordinator> &coordinator, const InspectorServices &services,
                             std::optional<InspectorScene> scene, QImage &frame)
{
    FirstShows result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        bench::TurnProbe probe;
        const auto start = bench::Clock::now();
        const double startCpu = bench::threadCpuMilliseconds();
        const auto panel = shownInspector(coordinator, services, scene, frame);
        result.shows.push_back(bench::secondsSince(start) * 1000);
        const double showCpu = bench::threadCpuMilliseconds() - startCpu;
        // The show is one turn (the window's, as a click opens the scene); what it posted runs in the turns after.
        probe.startTurn();
        drainTurns();
        result.turns.push_back(std::max(result.shows.back(), probe.longestMilliseconds()));
        result.turnsCpu.push_back(std::max(showCpu, probe.longestCpuMilliseconds()));
    }
    return result;
}

/// The scroll bar of the inspector's content that can move, if any.
QScrollBar *inspectorScrollBar(QWidget &panel)
{
    for (QScrollBar *bar : panel.findChildren<QScrollBar *>()) {
        if (bar->orientation() == Qt::Vertical && bar->maximum() > 0)
            return bar;
    }
    return nullptr;
}

/// The review of `pending` new files in `folders` folders: its first show, then frames while it scrolls down.
void measureReview(const std::shared_ptr<SessionCoordinator> &coordinator, const InspectorServices &services,
                   int pending, int folders)
{
    QSet<QString> paths;
    for (int i = 0; i < pending; ++i)
        paths.insert(QStringLiteral("/bench/inbox/f%1/file-%2.txt").arg(i % folders, 4, 10, QLatin1Char('0')).arg(i));
    // The grouping of the paths by folder, alone: what a review's first refresh costs before it builds a row.
    std::vector<double> groupings;
    qsizetype groupCount = 0;
    for (int again = 0; again < 5; ++again) {
        const auto start = bench::Clock::now();
        groupCount = ReviewRules::newFileGroups(paths).size();
        groupings.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("  review, grouping %d new files into %lld folders: median %.2f ms, worst %.2f ms\n", pending,
                qlonglong(groupCount), bench::median(groupings), bench::percentile(groupings, 1));
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), paths);
    drainTurns();
    QImage frame(QSize(292, 900), QImage::Format_ARGB32_Premultiplied);
    const FirstShows shows = measureFirstShows(coordinator, services, InspectorScene::Review, frame);
    std::printf("  review of %d new files in %d folders, first show to painted frame: median %.1f ms, p95 %.1f ms; "
                "longest GUI-thread turn median %.1f ms (CPU %.1f ms), worst %.1f ms (goal < 16 ms)\n",
                pending, folders, bench::median(shows.shows), bench::percentile(shows.shows, 0.95),
                bench::median(shows.turns), bench::median(shows.turnsCpu), bench::percentile(shows.turns, 1));
    const auto panel = shownInspector(coordinator, services, InspectorScene::Review, frame);
    drainTurns();
    QScrollBar *bar = inspectorScrollBar(*panel);
    if (!bar) {
        std::printf("  review: nothing to scroll\n");
        return;
    }
    std::vector<double> frames;
    bench::TurnProbe probe;
    for (int step = 0; step < 200 && bar->value() < bar->maximum(); ++step) {
        const auto start = bench::Clock::now();
        bar->setValue(bar->value() + 60);
        drainTurns();
        paintFrame(*panel, frame);
        frames.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("  review, %zu scroll frames of 60 px: median %.2f ms, p95 %.2f ms, worst %.2f ms; longest GUI-thread "
                "turn %.1f ms\n",
                frames.size(), bench::median(frames), bench::percentile(frames, 0.95), bench::percentile(frames, 1),
                probe.longestMilliseconds());
    WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {});
}

/// The overview of a space of `groups` top-level groups: its first show, then the pointer moving down its rows.
void measureOverview(const std::shared_ptr<SessionCoordinator> &coordinator, const InspectorServices &services,
                     int groups)
{
    drainTurns();
    QImage frame(QSize(292, 900), QImage::Format_ARGB32_Premultiplied);
    const FirstShows shows = measureFirstShows(coordinator, services, std::nullopt, frame);
    std::printf("  overview of %d groups, first show to painted frame: median %.1f ms, p95 %.1f ms; longest "
                "GUI-thread turn median %.1f ms, worst %.1f ms (goal < 16 ms)\n",
                groups, bench::median(shows.shows), bench::percentile(shows.shows, 0.95), bench::median(shows.turns),
                bench::percentile(shows.turns, 1));
    const auto panel = shownInspector(coordinator, services, std::nullopt, frame);
    drainTurns();
    std::vector<double> moves;
    bench::TurnProbe probe;
    for (int y = 120; y < 880; y += 6) {
        const auto start = bench::Clock::now();
        QTest::mouseMove(panel.get(), QPoint(140, y));
        drainTurns();
        paintFrame(*panel, frame);
        moves.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("  overview, %zu pointer moves over its rows, each to its painted frame: median %.2f ms, p95 %.2f ms, "
                "worst %.2f ms; longest GUI-thread turn %.1f ms\n",
                moves.size(), bench::median(moves), bench::percentile(moves, 0.95), bench::percentile(moves, 1),
                probe.longestMilliseconds());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::NamingApplication app(argc, argv);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 500);
    const int reportsPerSecond = bench::intFromEnvironment("ZELVO_BENCH_REPORTS", 1000);

    QTemporaryDir folder;
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QString space = bench::writeSpaces(queue, {.cards = 20, .groups = 2}, {QStringLiteral("整理")}).value(0);
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(queue, space);
    Organize &run = organize(*coordinator);
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    AuditViewServices services;
    services.chooseFolder = [](QWidget *, const FolderRequest &) { return std::optional<FolderChoice>(); };
    services.onboarding = std::make_shared<OnboardingState>(&preferences);
    services.onboarding->setProposalHintSeen(true);
    installOrganizeViews(services);

    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("organize views, offscreen: a proposal of %d groups, %d progress reports a second\n", groups,
                reportsPerSecond);

    bench::warmUpAsTheWindowDoes();
    QImage frame(QSize(300, 900), QImage::Format_ARGB32_Premultiplied);
    OrganizeTesting::setOrganizeProposal(run, largeProposal(groups));
    QCoreApplication::processEvents();

    // First show: a fresh dock each time, from its making to its first painted frame.
    std::vector<double> firstShows;
    std::vector<double> showTurns;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::optional<bench::TurnProbe> probe;
        probe.emplace();
        QCoreApplication::processEvents();
        const auto start = bench::Clock::now();
        AuditDockView dock(coordinator, services);
        dock.resize(300, 900);
        dock.show();
        paintFrame(dock, frame);
        firstShows.push_back(bench::secondsSince(start) * 1000);
        drainTurns();
        showTurns.push_back(probe->longestMilliseconds());
    }
    std::printf("  proposal, first show to painted frame: first in the process %.1f ms, median %.1f ms, p95 %.1f ms; "
                "longest GUI-thread turn first %.1f ms, median %.1f ms, worst %.1f ms (goal < 16 ms)\n",
                firstShows.front(), bench::median(firstShows), bench::percentile(firstShows, 0.95), showTurns.front(),
                bench::median(showTurns), bench::percentile(showTurns, 1));

    // One keystroke in the first group's name: the rename, the coalesced refresh and the frame.
    {
        AuditDockView dock(coordinator, services);
        dock.resize(300, 900);
        dock.show();
        paintFrame(dock, frame);
        drainTurns();
        auto *field = dock.findChild<QLineEdit *>(QStringLiteral("organize.proposal.name.g0"));
        if (!field) {
            std::printf("  no name field of the first group\n");
            return 1;
        }
        field->setFocus();
        std::vector<double> keystrokes;
        bench::TurnProbe probe;
        for (int key = 0; key < 60; ++key) {
            const auto start = bench::Clock::now();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(field, &release);
            drainTurns();
            paintFrame(dock, frame);
            keystrokes.push_back(bench::secondsSince(start) * 1000);
        }
        drainTurns();
        // Where a keystroke's time goes: the review's refresh, the dock's and the frame, each alone.
        std::vector<double> viewRefreshes, dockRefreshes, paints;
        auto *view = dock.findChild<OrganizeProposalView *>();
        for (int again = 0; again < 20 && view; ++again) {
            auto start = bench::Clock::now();
            view->refresh();
            viewRefreshes.push_back(bench::secondsSince(start) * 1000);
            start = bench::Clock::now();
            dock.refresh();
            dockRefreshes.push_back(bench::secondsSince(start) * 1000);
            start = bench::Clock::now();
            paintFrame(dock, frame);
            paints.push_back(bench::secondsSince(start) * 1000);
        }
        std::printf("  proposal, medians of a review refresh %.2f ms, a dock refresh %.2f ms, a frame %.2f ms\n",
                    bench::median(viewRefreshes), bench::median(dockRefreshes), bench::median(paints));
        std::printf("  proposal, one keystroke to painted frame (%zu keys): median %.2f ms, p95 %.2f ms, worst "
                    "%.2f ms; longest GUI-thread turn %.1f ms\n",
                    keystrokes.size(), bench::median(keystrokes), bench::percentile(keystrokes, 0.95),
                    bench::percentile(keystrokes, 1), probe.longestMilliseconds());
    }

    // Progress reports at the given rate on the strip, for two seconds.
    OrganizeTesting::setOrganizeProposal(run, std::nullopt);
    OrganizeTesting::setOrganizeProgress(run, OrganizeProgress{OrganizePhase::Understanding, 0, 100000, {}});
    {
        AuditDockView dock(coordinator, services);
        dock.resize(300, 900);
        dock.show();
        paintFrame(dock, frame);
        drainTurns();
        std::vector<double> reports;
        qint64 done = 0;
        QTimer reporter;
        reporter.setTimerType(Qt::PreciseTimer);
        reporter.setInterval(std::max(1, 1000 / reportsPerSecond));
        QObject::connect(&reporter, &QTimer::timeout, [&] {
            const auto start = bench::Clock::now();
            OrganizeTesting::setOrganizeProgress(run, OrganizeProgress{OrganizePhase::Understanding, ++done, 100000,
                                                                       QStringLiteral("文件 %1.pdf").arg(done)});
            reports.push_back(bench::secondsSince(start) * 1000);
        });
        // The strip paints as the window would, about sixty times a second.
        std::vector<double> frames;
        QTimer painter;
        painter.setInterval(16);
        QObject::connect(&painter, &QTimer::timeout, [&] {
            const auto start = bench::Clock::now();
            paintFrame(dock, frame);
            frames.push_back(bench::secondsSince(start) * 1000);
        });
        bench::TurnProbe probe;
        reporter.start();
        painter.start();
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        reporter.stop();
        painter.stop();
        drainTurns();
        std::printf("  strip, %zu progress reports in %.1f s: report p95 %.3f ms, worst %.3f ms; frame p95 %.2f ms; "
                    "longest GUI-thread turn %.1f ms (goal < 16 ms)\n",
                    reports.size(), double(elapsed.elapsed()) / 1000, bench::percentile(reports, 0.95),
                    bench::percentile(reports, 1), bench::percentile(frames, 0.95), probe.longestMilliseconds());
    }
    OrganizeTesting::setOrganizeProgress(run, std::nullopt);
    QCoreApplication::processEvents();

    InspectorServices inspectorServices;
    installOrganizeInspectorViews(inspectorServices);
    measureReview(coordinator, inspectorServices, bench::intFromEnvironment("ZELVO_BENCH_PENDING", 20000),
                  bench::intFromEnvironment("ZELVO_BENCH_FOLDERS", 1000));
    // A camera import: one folder of many new files, whose file rows are its own.
    if (const int bigFolder = bench::intFromEnvironment("ZELVO_BENCH_BIG_FOLDER", 500); bigFolder > 0)
        measureReview(coordinator, inspectorServices, bigFolder, 1);
    const int overviewGroups = bench::intFromEnvironment("ZELVO_BENCH_OVERVIEW_GROUPS", 2000);
    const QString overviewSpace =
        bench::writeSpaces(queue, {.cards = overviewGroups * 2, .groups = overviewGroups, .groupName = QStringLiteral("组 %1")},
                           {QStringLiteral("概览")})
            .value(0);
    measureOverview(bench::openCoordinator(queue, overviewSpace), inspectorServices, overviewGroups);
    return 0;
}
