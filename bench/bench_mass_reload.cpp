// A reload that changes every card at once, in the application's window: a space of ZELVO_BENCH_RELOAD_CARDS cards
// (10,000) whose files all stand in one folder is opened and settled; then the folder goes away (a drive unplugged),
// the watcher looks again and marks every card missing, and the reload lands in the open window. The files then come
// back and the watcher marks them present again. Each of ZELVO_BENCH_RELOAD_ROUNDS rounds (3) does both. Printed for
// each direction: the longest GUI-thread turn (wall and CPU) and the p95 of the turns from the watcher's new look
// until the view shows the new state; the goal of every turn is under 16 ms, one frame. ZELVO_BENCH_RELOAD_TRACE_OVER_MS
// (0: none) prints the span of every turn longer than that many ms on the monotonic clock, to cut a profile to them.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

CanvasView *canvasViewOf(const MainWindow &window)
{
    SessionWindow *session = window.sessionWindow();
    CanvasArea *area = session ? session->canvasArea() : nullptr;
    CanvasHostView *host = area ? area->host() : nullptr;
    return host ? host->canvasView() : nullptr;
}

QString loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2);
}

/// How many of the view's cards show a file of `status`.
qsizetype cardsShowing(const CanvasView &view, FileRefRecord::Status status)
{
    const std::optional<CanvasSnapshot> &shown = view.currentSnapshot();
    if (!shown)
        return 0;
    qsizetype count = 0;
    for (const CardRecord &card : shown->cards) {
        const auto ref = shown->refsById.constFind(card.fileRefId);
        if (ref != shown->refsById.cend() && ref->status == status)
            ++count;
    }
    return count;
}

/// Every file of the space under `folder`, empty.
bool makeFiles(const CanvasSnapshot &space, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const FileRefRecord &ref : space.refsById) {
        QFile file(ref.currentPath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

/// A turn at least this long did work.
constexpr double busyTurnMs = 1.0;

struct Figures
{
    std::vector<double> longestWall;
    std::vector<double> longestCpu;
    std::vector<double> turns;
};

void printFigures(const char *what, const Figures &figures)
{
    // The event loop turns idle most of the time: the percentile is of the turns that did work.
    std::vector<double> busy;
    std::copy_if(figures.turns.begin(), figures.turns.end(), std::back_inserter(busy),
                 [](double ms) { return ms >= busyTurnMs; });
    std::printf("%-16s longest GUI turn wall %7.2f ms  CPU %7.2f ms  p95 of %zu turns over %.0f ms %7.2f ms  "
                "(goal < 16 ms)\n",
                what, bench::percentile(figures.longestWall, 1.0), bench::percentile(figures.longestCpu, 1.0),
                busy.size(), busyTurnMs, bench::percentile(busy, 0.95));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::SpaceShape shape;
    shape.cards = bench::intFromEnvironment("ZELVO_BENCH_RELOAD_CARDS", 10'000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_RELOAD_ROUNDS", 3);
    const int traceOverMs = bench::intFromEnvironment("ZELVO_BENCH_RELOAD_TRACE_OVER_MS", 0, 0);

    QTemporaryDir dir;
    const QString name = QStringLiteral("Bench");
    shape.fileRoot = dir.filePath(QStringLiteral("drive"));
    const QString folder = shape.fileRoot + QLatin1Char('/') + name;
    const QString unplugged = dir.filePath(QStringLiteral("unplugged"));
    if (!makeFiles(bench::makeSnapshot(name, shape), folder)) {
        std::fprintf(stderr, "the files could not be made\n");
        return 1;
    }
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = bench::writeSpaces(db, shape, {name}).first();
    const std::shared_ptr<AppModel> model = AppModel::create(db, prefs);
    MainWindow window;
    window.resize(1440, 900);
    window.setModel(model);
    window.show();
    model->openWorkspace(sessionId);
    CanvasView *view = nullptr;
    if (!bench::spinEventsUntil([&] {
            view = canvasViewOf(window);
            return view && view->currentSnapshot();
        })) {
        std::fprintf(stderr, "the space did not open\n");
        return 1;
    }
    const SpaceParts space(model->coordinator());
    // Files that come back where they were are shown present again, found afresh or as relocated. The cards are
    // counted once for each snapshot the view shows, and only once nothing is left to do: the count runs between
    // the event loop's turns, where it would add its time to the turns measured.
    quint64 countedSerial = 0;
    qsizetype counted = -1;
    const auto settled = [&](FileRefRecord::Status status) {
        if (model->coordinator()->hasPendingWatchWork() || view->pendingCardLayerCount() != 0
            || view->pendingGroupLayerCount() != 0 || view->deferredRestyleCount() != 0)
            return false;
        if (view->currentSnapshot()->serial != countedSerial || counted < 0) {
            countedSerial = view->currentSnapshot()->serial;
            counted = status == FileRefRecord::Status::Missing
                ? cardsShowing(*view, status)
                : cardsShowing(*view, FileRefRecord::Status::Ok)
                    + cardsShowing(*view, FileRefRecord::Status::Relocated);
        }
        return counted == shape.cards;
    };
    if (!bench::spinEventsUntil([&] { return settled(FileRefRecord::Status::Ok); })) {
        std::fprintf(stderr, "the opened space did not settle with its files present\n");
        return 1;
    }
    std::printf("space of %d cards in %d groups, every file present (load %s)\n", shape.cards, shape.groups,
                qPrintable(loadAverage()));

    // One change of the files: the folder moved away or back, the watcher made to look again, and the turns
    // measured until the view shows every card in the new state.
    const auto measure = [&](const QString &from, const QString &to, FileRefRecord::Status expected, Figures &figures) {
        if (!QDir().rename(from, to))
            return false;
        counted = -1;
        bench::TurnProbe probe;
        probe.startTurn();
        space.watching().restartWatching();
        if (!bench::spinEventsUntil([&] { return settled(expected); }, 60)) {
            std::fprintf(stderr, "shown: %lld present, %lld missing, %lld relocated; watch work pending: %d\n",
                         qlonglong(cardsShowing(*view, FileRefRecord::Status::Ok)),
                         qlonglong(cardsShowing(*view, FileRefRecord::Status::Missing)),
                         qlonglong(cardsShowing(*view, FileRefRecord::Status::Relocated)),
                         int(model->coordinator()->hasPendingWatchWork()));
            return false;
        }
        QCoreApplication::processEvents();
        figures.longestWall.push_back(probe.longestMilliseconds());
        figures.longestCpu.push_back(probe.longestCpuMilliseconds());
        figures.turns.insert(figures.turns.end(), probe.turns().begin(), probe.turns().end());
        // For a profile taken on the monotonic clock: the span of each long turn, in seconds of that clock.
        for (size_t i = 0; traceOverMs > 0 && i < probe.turns().size(); ++i) {
            if (probe.turns()[i] < traceOverMs)
                continue;
            const double end = std::chrono::duration<double>(probe.turnEnds()[i].time_since_epoch()).count();
            std::printf("long turn %.6f,%.6f (%.1f ms)\n", end - probe.turns()[i] / 1e3, end, probe.turns()[i]);
        }
        return true;
    };
    Figures gone;
    Figures back;
    for (int round = 0; round < rounds; ++round) {
        if (!measure(folder, unplugged, FileRefRecord::Status::Missing, gone)) {
            std::fprintf(stderr, "round %d: the view never showed every card missing\n", round);
            return 1;
        }
        if (!measure(unplugged, folder, FileRefRecord::Status::Ok, back)) {
            std::fprintf(stderr, "round %d: the view never showed every file back\n", round);
            return 1;
        }
    }
    printFigures("every file gone", gone);
    printFigures("every file back", back);
    std::printf("(%d rounds, load %s)\n", rounds, qPrintable(loadAverage()));
    return 0;
}
