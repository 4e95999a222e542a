// Going to a large space in the main window (offscreen, CPU), against the GUI thread's event loop: the window shows a
// small space, then the launch model goes to a space of 20,000 cards (ZELVO_BENCH_CARDS) in 600 groups
// (ZELVO_BENCH_GROUPS), as a user's switch does: the canvas is read and worked out on a worker, the coordinator opens
// on it and the window attaches its canvas view, whose first application builds the layers near the viewport; the
// window paints through its own backing store. A zero-interval timer on the GUI thread notes every turn of the event
// loop. Printed, as medians of the runs (ZELVO_BENCH_RUNS, default 5; a fresh model and window each, so no parked
// canvas helps): the longest GUI-thread turn (wall, and the thread's CPU time), the p95 of the turns, until the space
// is shown and painted, and then until every card's layer is built; with the load average beside them. Goal: the
// longest turn under 16 ms. No peer tool opens this space, so no ratio is printed.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/app_model.h"
#include "app/shell/launch_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/base/preferences.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

/// The canvas of the window once it shows `spaceId`.
CanvasView *canvasShowing(const MainWindow &window, const QString &spaceId)
{
    SessionWindow *session = window.sessionWindow();
    CanvasArea *area = session ? session->canvasArea() : nullptr;
    CanvasHostView *host = area ? area->host() : nullptr;
    if (!host || SpaceParts(host->coordinator()).context().sessionId() != spaceId)
        return nullptr;
    return host->canvasView();
}

/// The first line of /proc/loadavg, for beside the figures.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed();
}

/// Turns the event loop for `seconds`.
void settle(double seconds)
{
    const auto start = bench::Clock::now();
    bench::spinEventsUntil([&] { return bench::secondsSince(start) >= seconds; });
}

struct Phase
{
    std::vector<double> longest;
    std::vector<double> longestCpu;
    std::vector<double> p95;
    std::vector<double> elapsed;
    // The turn the window showed the space in (the attach), when the phase has one.
    std::vector<double> attach;
    std::vector<double> attachCpu;

    void noteAttach(const bench::TurnProbe &probe, std::optional<std::size_t> turn)
    {
        if (!turn || *turn >= probe.turns().size())
            return;
        attach.push_back(probe.turns()[*turn]);
        attachCpu.push_back(probe.turnCpuMilliseconds()[*turn]);
    }
    void note(const bench::TurnProbe &probe, double ms)
    {
        // With ZELVO_BENCH_TURN_TIMES set, where the longest turn lies, to find it in a profile.
        if (qEnvironmentVariableIsSet("ZELVO_BENCH_TURN_TIMES")) {
            std::printf("    longest turn %.1f ms ended at %.6f s (monotonic)\n", probe.longestMilliseconds(),
                        std::chrono::duration<double>(probe.longestEndedAt().time_since_epoch()).count());
            // And every other long one, in order.
            for (std::size_t i = 0; i < probe.turns().size(); ++i) {
                if (probe.turns()[i] >= 4.0)
                    std::printf("      turn %.1f ms ended at %.6f s\n", probe.turns()[i],
                                std::chrono::duration<double>(probe.turnEnds()[i].time_since_epoch()).count());
            }
        }
        longest.push_back(probe.longestMilliseconds());
        longestCpu.push_back(probe.longestCpuMilliseconds());
        p95.push_back(bench::percentile(probe.turns(), 0.95));
        elapsed.push_back(ms);
    }
    void print(const char *what) const
    {
        std::printf("  %-44s longest GUI-thread turn %6.1f ms wall (worst run %6.1f), %6.1f ms CPU; p95 %5.1f ms; "
                    "after %7.1f ms (goal: longest under 16 ms)\n",
                    what, bench::median(longest), *std::max_element(longest.begin(), longest.end()),
                    bench::median(longestCpu), bench::median(p95), bench::median(elapsed));
        if (!attach.empty())
            std::printf("  %-44s %6.1f ms wall (worst run %6.1f), %6.1f ms CPU\n", "  of which the turn the space is shown in:",
                        bench::median(attach), *std::max_element(attach.begin(), attach.end()),
                        bench::median(attachCpu));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 20000);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 600);
    const int runs = bench::intFromEnvironment("ZELVO_BENCH_RUNS", 5);

    QTemporaryDir folder;
    const auto queue = bench::openMigratedDatabase(folder.filePath(QStringLiteral("db.sqlite")));
    const QString large = bench::writeSpaces(queue,
                                             {.cards = cards, .groups = groups, .groupName = QStringLiteral("组 %1"),
                                              .mixedFileTypes = false, .aspectRatio = 1.0},
                                             {QStringLiteral("大空间")})
                              .value(0);
    const QString small =
        bench::writeSpaces(queue, {.cards = 40, .groups = 2, .groupName = QStringLiteral("Group %1")},
                           {QStringLiteral("small")})
            .value(0);
    // Opened on the top-left of the grid, the way its stored viewport was left.
    SessionStore(queue).setCanvasViewport(large, CanvasViewport{0, 0, 1}.toStoredJson());
    std::printf("attach turns: going to a space of %d cards in %d groups, main window 1440x900 offscreen, %d runs; "
                "load before: %s\n",
                cards, groups, runs, loadAverage().constData());

    Phase shown;
    Phase building;
    for (int run = 0; run < runs; ++run) {
        Preferences prefs(folder.filePath(QStringLiteral("prefs-%1.conf").arg(run)));
        prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), small);
        auto window = std::make_unique<MainWindow>();
        window->resize(1440, 900);
        window->show();
        std::shared_ptr<AppModel> model = makeLaunchModel(queue, prefs);
        window->setModel(model);
        if (!bench::spinEventsUntil([&] { return canvasShowing(*window, small) != nullptr; })) {
            std::printf("  the small space did not open\n");
            return 1;
        }
        // Settled on the small space: its first workers done and the loop idle.
        settle(1.0);

        CanvasView *view = nullptr;
        {
            bench::TurnProbe probe;
            // The window shows the space at the end of the turn that attaches it: the probe's next turn is that one.
            std::optional<std::size_t> attachTurn;
            const QMetaObject::Connection shownWatch = QObject::connect(
                window->sessionWindow(), &SessionWindow::spaceShown, [&] { attachTurn = probe.turns().size(); });
            const auto start = bench::Clock::now();
            model->navigateToWorkspace(large);
            // Shown and painted: a few turns past the one the view appeared in, so its paint counts.
            int turnsAfter = 0;
            if (!bench::spinEventsUntil([&] {
                    if (!view)
                        view = canvasShowing(*window, large);
                    return view && ++turnsAfter > 3;
                })) {
                std::printf("  the large space did not open\n");
                return 1;
            }
            QObject::disconnect(shownWatch);
            shown.note(probe, bench::secondsSince(start) * 1000);
            shown.noteAttach(probe, attachTurn);
        }
        {
            bench::TurnProbe probe;
            const auto start = bench::Clock::now();
            if (!bench::spinEventsUntil([&] {
                    view = canvasShowing(*window, large);
                    return view && view->pendingCardLayerCount() == 0;
                })) {
                std::printf("  the view never built the rest of its layers\n");
                return 1;
            }
            building.note(probe, bench::secondsSince(start) * 1000);
        }
        window.reset();
        model.reset();
        settle(1.0);
    }
    shown.print("switch until the space is shown and painted:");
    building.print("then until every card's layer is built:");
    std::printf("  load after: %s\n", loadAverage().constData());
    return 0;
}
