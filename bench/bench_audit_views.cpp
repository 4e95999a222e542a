// The audit dock's preflight page with 5,000 moves (a tenth of them collisions, offered the collision choice) and the
// history dock with 2,000 landed rows, offscreen on the CPU: the page's first show to its first painted frame, its
// rebuild after a collision choice, and the frame time of scrolling it (p50, p95, worst; the goal is a p95 under
// 16 ms); then the history dock's opening to its first frame and its scroll frames. Sizes: ZELVO_BENCH_MOVES,
// ZELVO_BENCH_HISTORY; ZELVO_BENCH_NAME_TURNS=MS prints the event of every turn of at least MS milliseconds.

#include "bench/bench_figures.h"
#include "bench/bench_first_use.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_names.h"
#include "bench/bench_turn_probe.h"

#include "app/audit/audit_dock_view.h"
#include "app/audit/history_dock_view.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/history/landed_timeline_step.h"
#include "tests/kit/coordinator/audit_testing.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

PlanBuilder::Draft largeDraft(int moves)
{
    PlanBuilder::Draft draft;
    for (int i = 0; i < moves; ++i) {
        PlanBuilder::DraftItem item;
        item.fileRefId = QStringLiteral("ref-%1").arg(i);
        const QString name = QStringLiteral("文件 %1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        item.fromPath = QStringLiteral("/data/相册/") + name;
        item.toPath = QStringLiteral("/data/整理/组 %1/").arg(i % 40) + name;
        item.op = PlanItemRecord::Op::Move;
        if (i % 10 == 3) {
            // Renamed to avoid a file already at the destination.
            item.issues = {PlanBuilder::Issue::renamedToAvoidCollision(item.toPath)};
            item.toPath.replace(QStringLiteral(".jpg"), QStringLiteral(" 2.jpg"));
            item.op = PlanItemRecord::Op::MoveRename;
        }
        draft.items.push_back(item);
    }
    return draft;
}

struct Frames
{
    std::vector<double> ms;
    void print(const char *what) const
    {
        std::printf("  %s (%zu frames): p50 %.2f ms, p95 %.2f ms, worst %.2f ms\n", what, ms.size(), bench::median(ms),
                    bench::percentile(ms, 0.95), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    }
};

void paint(QWidget &widget, QImage &frame)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    widget.render(&painter);
}

/// Scrolls the bar from top to bottom in steps of about a wheel notch, timing each step to its painted frame.
Frames scrollFrames(QWidget &widget, QScrollBar &bar, QImage &frame, int step)
{
    Frames frames;
    bar.setValue(0);
    paint(widget, frame);
    for (int value = step; value <= bar.maximum() && frames.ms.size() < 400; value += step) {
        const auto start = bench::Clock::now();
        bar.setValue(value);
        paint(widget, frame);
        frames.ms.push_back(bench::secondsSince(start) * 1000);
    }
    return frames;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::NamingApplication app(argc, argv);
    const int moves = bench::intFromEnvironment("ZELVO_BENCH_MOVES", 5000);
    const int historyRows = bench::intFromEnvironment("ZELVO_BENCH_HISTORY", 2000);

    QTemporaryDir folder;
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QString space = bench::writeSpaces(queue, {.cards = 20, .groups = 2}, {QStringLiteral("审阅")}).value(0);
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(queue, space);
    const SpaceParts open(coordinator);
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    AuditViewServices services;
    services.chooseFolder = [](QWidget *, const FolderRequest &) { return std::optional<FolderChoice>(); };
    services.onboarding = std::make_shared<OnboardingState>(&preferences);

    Audit &audit = open.audit();
    audit.openAuditSession();
    const PlanBuilder::Draft draft = largeDraft(moves);
    AuditTesting::setPreflightDraft(audit, draft);
    QCoreApplication::processEvents();
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("audit views, offscreen: preflight of %d moves, history of %d rows\n", moves, historyRows);
    bench::warmUpAsTheWindowDoes();

    QImage frame(QSize(300, 900), QImage::Format_ARGB32_Premultiplied);
    // The window's frame exists and was drawn before a panel first shows in it: its memory is no part of the show.
    frame.fill(Qt::transparent);
    // First show: a fresh dock each time, from its making to its first painted frame.
    std::vector<double> firstShows;
    std::vector<double> firstShowsCpu;
    std::vector<double> showTurns;
    std::vector<double> showTurnsCpu;
    for (int run = 0; run < 5; ++run) {
        // The probe sees the turn of the first show and the turns that follow it, not the dock's end.
        std::optional<bench::TurnProbe> probe;
        probe.emplace();
        QCoreApplication::processEvents();
        const auto start = bench::Clock::now();
        const double startCpu = bench::threadCpuMilliseconds();
        AuditDockView dock(coordinator, services);
        dock.resize(300, 900);
        dock.show();
        paint(dock, frame);
        firstShows.push_back(bench::secondsSince(start) * 1000);
        firstShowsCpu.push_back(bench::threadCpuMilliseconds() - startCpu);
        // The show is one turn (the window's, as a click opens the dock); what it posted runs in the turns after.
        probe->startTurn();
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        showTurns.push_back(std::max(firstShows.back(), probe->longestMilliseconds()));
        showTurnsCpu.push_back(std::max(firstShowsCpu.back(), probe->longestCpuMilliseconds()));
    }
    std::printf("  preflight page, first show to painted frame: median %.1f ms (CPU %.1f ms), best %.1f ms, p95 %.1f ms; "
                "longest GUI-thread turn median %.1f ms (CPU %.1f ms), worst %.1f ms (goal < 16 ms)\n",
                bench::median(firstShows), bench::median(firstShowsCpu),
                *std::min_element(firstShows.begin(), firstShows.end()), bench::percentile(firstShows, 0.95),
                bench::median(showTurns), bench::median(showTurnsCpu), bench::percentile(showTurns, 1));

    AuditDockView dock(coordinator, services);
    dock.resize(300, 900);
    dock.show();
    paint(dock, frame);
    QCoreApplication::processEvents();

    // A collision choice: the dock rebuilds its page from the audit's new choices.
    std::vector<double> rebuilds;
    for (int run = 0; run < 10; ++run) {
        const QString refId = draft.items.at(size_t(10 * run + 3)).fileRefId;
        AuditTesting::setConflictPolicies(
            audit, {{refId, run % 2 ? PlanBuilder::ConflictPolicy::Skip : PlanBuilder::ConflictPolicy::Overwrite}});
        const auto start = bench::Clock::now();
        dock.refresh();
        paint(dock, frame);
        rebuilds.push_back(bench::secondsSince(start) * 1000);
        QCoreApplication::processEvents();
    }
    std::printf("  preflight page, rebuild after a collision choice: median %.1f ms, worst %.1f ms\n",
                bench::median(rebuilds), *std::max_element(rebuilds.begin(), rebuilds.end()));

    auto *scroll = dock.findChild<QScrollArea *>(QStringLiteral("auditDock.scroll"));
    if (scroll && scroll->verticalScrollBar())
        scrollFrames(dock, *scroll->verticalScrollBar(), frame, 120).print("preflight page, scroll frames");

    // The history dock over landed rows.
    QList<LandedTimelineStep> landed;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-historyRows * 60);
    for (int i = 0; i < historyRows; ++i) {
        LandedTimelineStep step;
        step.id = i + 1;
        step.planId = QStringLiteral("plan-%1").arg(i);
        step.label = QStringLiteral("应用整理方案");
        step.result = LandedTimelineStep::Result{12, i % 7 == 0 ? 1 : 0, 0};
        step.summary = QStringLiteral("已移动 12 个文件");
        step.performedAt = start.addSecs(i * 60);
        landed.append(step);
    }
    AuditTesting::setLandedTimeline(audit, landed);
    audit.closeAuditDock();
    QCoreApplication::processEvents();
    std::vector<double> opens;
    std::vector<double> openTurns;
    for (int run = 0; run < 5; ++run) {
        // As the preflight page's: the show is a turn of its own, what it posted runs in the turns after it.
        std::optional<bench::TurnProbe> probe;
        probe.emplace();
        QCoreApplication::processEvents();
        const auto began = bench::Clock::now();
        HistoryDockView history(coordinator);
        history.resize(300, 900);
        history.show();
        paint(history, frame);
        opens.push_back(bench::secondsSince(began) * 1000);
        probe->startTurn();
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        openTurns.push_back(std::max(opens.back(), probe->longestMilliseconds()));
    }
    std::printf("  history dock, open to painted frame: median %.1f ms, best %.1f ms, p95 %.1f ms; longest GUI-thread "
                "turn median %.1f ms, worst %.1f ms (goal < 16 ms)\n",
                bench::median(opens), *std::min_element(opens.begin(), opens.end()), bench::percentile(opens, 0.95),
                bench::median(openTurns), bench::percentile(openTurns, 1));
    HistoryDockView history(coordinator);
    history.resize(300, 900);
    history.show();
    paint(history, frame);
    QCoreApplication::processEvents();
    if (QScrollBar *bar = history.list()->verticalScrollBar())
        scrollFrames(history, *bar, frame, std::max(1, bar->singleStep() * 3)).print("history dock, scroll frames");
    return 0;
}
