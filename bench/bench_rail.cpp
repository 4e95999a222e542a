// The rail of spaces and its flyout over 50 spaces (ZELVO_BENCH_SPACES), offscreen: building the rail, a refresh
// with nothing changed, a refresh after the open space changed, opening the flyout (its first rows, then the rest a
// few per turn, with the longest turn), painting it and the identity island's refresh with its density. Goal: every GUI-thread turn under 16 ms. Rounds:
// ZELVO_BENCH_ROUNDS.

#include "bench/bench_figures.h"
#include "bench/bench_first_use.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/chrome/identity_island.h"
#include "app/chrome/workspace_flyout.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_island.h"
#include "app/shell/app_model.h"
#include "app/shell/app_model_identity.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/base/preferences.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

double railMillisecondsSince(bench::Clock::time_point start)
{
    return bench::secondsSince(start) * 1000;
}

// The first round is printed apart from the percentiles, since one-time costs land in it. With no
// values, the first and worst figures fall back to 0.0, because front() and dereferencing
// max_element are undefined on an empty vector.
void railPrint(const char *what, const std::vector<double> &values)
{
    std::printf("  %-34s first %7.2f ms, p50 %7.2f ms, p95 %7.2f ms, worst %7.2f ms\n", what,
                values.empty() ? 0.0 : values.front(), bench::median(values), bench::percentile(values, 0.95),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

void railSettle()
{
    // No exec() runs in this program, and processEvents alone may then leave deleteLater() objects
    // queued, so their deletion is sent explicitly. The passes repeat because handling one event
    // can post further ones.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// Runs the event loop until `done` or ten seconds.
bool railSettleUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so a condition that came true in the very last pass still
    // counts even if the deadline ran out with it.
    return done();
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to precede QApplication, which picks its platform plugin while it is constructed. A
    // platform already set in the environment is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int spaces = bench::intFromEnvironment("ZELVO_BENCH_SPACES", 50, 3);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 20);

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    const auto queue = bench::openMigratedDatabase(folder.filePath(QStringLiteral("db.sqlite")));
    const QStringList names = bench::numberedNames(QStringLiteral("空间 %1 · Project"), spaces);
    const QStringList ids = bench::writeSpaces(queue, {.cards = 20, .groups = 2}, names);
    // A fifth of the spaces archived, so both sections of the flyout hold rows.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Starting at 4 keeps indexes 0 to 3, the ones opened below, out of the archive. With 50
    // spaces this archives 4, 9, ... 49, which is 10 and matches the spaces / 5 printed in the
    // heading.
    for (int i = 4; i < spaces; i += 5)
        SessionStore(queue).archive(ids.at(i), now);

    const std::shared_ptr<AppModel> model = AppModel::create(queue, preferences);
    model->openWorkspace(ids.at(0));
    railSettleUntil([&] { return model->coordinator() != nullptr; });
    AppWorkspaceChromeModel chrome(model, {});
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("rail and flyout, offscreen: %d spaces (%d archived), %d rounds\n", spaces, spaces / 5, rounds);

    QWidget host;
    host.resize(1200, 800);
    host.show();
    bench::warmUpAsTheWindowDoes();
    // One figure per round goes into each of these. For the turn vectors that figure is the
    // round's longest turn, so their p50 is the median of the longest turns, not of all turns.
    std::vector<double> build, idleRefresh, switchRefresh, flyoutOpen, flyoutOpenTurn, flyoutOpenTurnCpu, flyoutComplete,
        flyoutTurnCpu, flyoutTurns, flyoutTurn, flyoutPaint,
        identityRefresh, flyoutProbeTurn;
    for (int round = 0; round < rounds; ++round) {
        auto start = bench::Clock::now();
        auto *rail = new WorkspaceRailIsland(chrome, &host);
        rail->setGeometry(14, 74, rail->sizeHint().width(), 670);
        rail->show();
        // repaint() paints before it returns, where update() would only queue the painting and
        // leave it out of the figure.
        rail->repaint();
        build.push_back(railMillisecondsSince(start));

        start = bench::Clock::now();
        rail->refresh();
        idleRefresh.push_back(railMillisecondsSince(start));

        // The open space changes: every item is made again.
        model->openWorkspace(ids.at(1 + round % 3));
        // Rounds 0, 1, 2, 3 open indexes 1, 2, 3, 1, so each round moves to another space than the
        // one left open and the refresh has a real change to show. Both the coordinator and its
        // session id are checked, as the previous space's coordinator may still be in place. The
        // clock starts after this wait, so loading the space is not counted.
        railSettleUntil([&] { return model->coordinator() && SpaceParts(model->coordinator()).context().sessionId() == ids.at(1 + round % 3); });
        start = bench::Clock::now();
        rail->refresh();
        rail->repaint();
        switchRefresh.push_back(railMillisecondsSince(start));

        // The flyout opens with its first rows in one turn; the rest follow a few per turn.
        std::optional<bench::TurnProbe> probe;
        // Held in an optional so that the probe can be ended in mid-round, before the painting and
        // the identity island are measured.
        probe.emplace();
        QCoreApplication::processEvents();
        // Zero delays keep hover waiting time out of the opening figures.
        rail->presence()->setDelays(0, 0);
        rail->presence()->pointerEntered();
        start = bench::Clock::now();
        double openTurn = 0;
        double openTurnCpu = 0;
        {
            const auto turn = bench::Clock::now();
            const double cpu = bench::threadCpuMilliseconds();
            // Delivers just the events already posted, timed as a turn of its own. If the flyout
            // needs more than that, the loop below goes on with full turns and keeps the longest.
            QCoreApplication::sendPostedEvents();
            openTurn = railMillisecondsSince(turn);
            openTurnCpu = bench::threadCpuMilliseconds() - cpu;
        }
        QDeadlineTimer openDeadline(10000);
        while (rail->flyout() == nullptr && !openDeadline.hasExpired()) {
            const auto turn = bench::Clock::now();
            const double cpu = bench::threadCpuMilliseconds();
            QCoreApplication::processEvents();
            openTurn = std::max(openTurn, railMillisecondsSince(turn));
            // Wall time and CPU time keep separate maxima, which may come from different turns. A
            // wall figure well above the CPU one means the thread was waiting or was scheduled
            // out, not that it was computing.
            openTurnCpu = std::max(openTurnCpu, bench::threadCpuMilliseconds() - cpu);
        }
        flyoutOpen.push_back(railMillisecondsSince(start));
        flyoutOpenTurn.push_back(openTurn);
        flyoutOpenTurnCpu.push_back(openTurnCpu);
        // The clock restarts here, so the time until all rows are made does not include the
        // opening.
        start = bench::Clock::now();
        double longestTurn = 0;
        double longestTurnCpu = 0;
        int turns = 0;
        while (!rail->flyout()->isComplete()) {
            const auto turn = bench::Clock::now();
            const double cpu = bench::threadCpuMilliseconds();
            QCoreApplication::processEvents();
            longestTurn = std::max(longestTurn, railMillisecondsSince(turn));
            longestTurnCpu = std::max(longestTurnCpu, bench::threadCpuMilliseconds() - cpu);
            ++turns;
        }
        QCoreApplication::processEvents();
        // The probe has been running since before the pointer entered, so this figure spans
        // opening and filling together, unlike the two hand-timed maxima, which each cover one
        // phase.
        flyoutProbeTurn.push_back(probe->longestMilliseconds());
        probe.reset();
        flyoutComplete.push_back(railMillisecondsSince(start));
        flyoutTurn.push_back(longestTurn);
        flyoutTurnCpu.push_back(longestTurnCpu);
        // A count, not milliseconds. It is stored as a double so that median() can take it, and it
        // is printed by its own printf rather than by railPrint.
        flyoutTurns.push_back(turns);
        start = bench::Clock::now();
        rail->repaint();
        flyoutPaint.push_back(railMillisecondsSince(start));

        IdentityIsland identity(chrome, &host);
        identity.show();
        start = bench::Clock::now();
        // The island is built and shown before the clock starts, so only the refresh and its
        // painting are timed.
        identity.refresh();
        identity.repaint();
        identityRefresh.push_back(railMillisecondsSince(start));

        // Deleted directly, which also takes the rail out of the host's children, so the next
        // round's rail does not share the host with this one. Settling afterwards clears leftover
        // events and deferred deletions before the next build is timed.
        delete rail;
        railSettle();
    }
    railPrint("rail built and painted", build);
    railPrint("rail refresh, nothing changed", idleRefresh);
    railPrint("rail refresh after a switch", switchRefresh);
    railPrint("flyout opened (first rows)", flyoutOpen);
    railPrint("longest turn while it opens", flyoutOpenTurn);
    railPrint("  its GUI-thread CPU", flyoutOpenTurnCpu);
    railPrint("flyout rows all made", flyoutComplete);
    railPrint("longest turn while rows are made", flyoutTurn);
    railPrint("  its GUI-thread CPU", flyoutTurnCpu);
    std::printf("  %-34s %.0f (the flyout makes %d rows per turn)\n", "turns after the opening one",
                bench::median(flyoutTurns), WorkspaceFlyout::rowsPerTurn);
    railPrint("longest GUI-thread turn, open to full", flyoutProbeTurn);
    railPrint("rail and open flyout painted", flyoutPaint);
    railPrint("identity island refreshed", identityRefresh);
    return 0;
}
