// Memory across leaving a space and opening it again in the main window (offscreen, CPU): two spaces of 30,000 cards
// in groups of about 33; the window opens the first, then goes to the second and back, again and again, through the
// launch model as a user's switches do. After each arrival, once the view has built every layer and the loop has
// turned past the application's heap trim after a space is left (queued frees, the parking lot's slices, the trim on
// its worker), the resident memory and the heap in use (glibc's count of allocated bytes) are printed: heap in use
// that grows arrival after arrival is memory still held (a leak or a cache without bound); resident memory that grows
// while the heap in use stays is freed memory the allocator keeps. ZELVO_BENCH_APP_TRIM=0 runs the application
// without its trim, for the figures before it. ZELVO_BENCH_MEMORY_TRIM=1 trims once more after each round, on a
// thread of its own, printing what that returned, how long it took and the longest a GUI-thread allocation waited
// meanwhile. Sizes: ZELVO_BENCH_CARDS (30000), ZELVO_BENCH_REOPENS (8). No peer tool opens such a space, so no ratio
// is printed.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"

#include "app/shell/app_model.h"
#include "app/shell/app_startup.h"
#include "app/shell/launch_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/base/heap_trimmer.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <functional>
#include <malloc.h>
#include <memory>

using namespace zelvo;

namespace {

qint64 reopenHeapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

bool reopenSpinUntil(const std::function<bool()> &done)
{
    const auto start = bench::Clock::now();
    while (!done()) {
        if (bench::secondsSince(start) > 300)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

void reopenTurnFor(double seconds)
{
    const auto start = bench::Clock::now();
    while (bench::secondsSince(start) < seconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

CanvasHostView *reopenHostOf(const MainWindow &window)
{
    SessionWindow *session = window.sessionWindow();
    CanvasArea *area = session ? session->canvasArea() : nullptr;
    return area ? area->host() : nullptr;
}

bool reopenShows(const MainWindow &window, const QString &spaceId)
{
    CanvasHostView *host = reopenHostOf(window);
    return host && SpaceParts(host->coordinator()).context().sessionId() == spaceId;
}

/// Paints until the view of the space shown has built every layer, then turns the loop for a second.
bool reopenSettle(MainWindow &window, QImage &frame)
{
    const bool built = reopenSpinUntil([&] {
        CanvasHostView *host = reopenHostOf(window);
        if (host && host->canvasView()->pendingCardLayerCount() == 0)
            return true;
        QPainter painter(&frame);
        window.render(&painter);
        return false;
    });
    // Past the application's trim after a space is left.
    reopenTurnFor(double(HeapTrimmer::kDefaultDelay.count()) / 1000 + 1.0);
    return built;
}

struct ReopenTrim
{
    double trimMs = 0;
    double longestAllocationMs = 0;
};

/// Runs malloc_trim on a thread of its own while this thread allocates and frees small blocks, as the GUI thread does
/// all the time: how long the trim took, and the longest a single allocation waited meanwhile (the trim holds each
/// arena's lock while it returns that arena's pages).
ReopenTrim reopenTrimOnAWorker()
{
    ReopenTrim result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const auto start = bench::Clock::now();
        ::malloc_trim(0);
        result.trimMs = bench::secondsSince(start) * 1000;
        done.store(true);
    });
    while (!done.load()) {
        const auto start = bench::Clock::now();
        void *block = std::malloc(64);
        std::free(block);
        result.longestAllocationMs = std::max(result.longestAllocationMs, bench::secondsSince(start) * 1000);
    }
    worker.join();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 30000);
    const int reopens = bench::intFromEnvironment("ZELVO_BENCH_REOPENS", 8);
    const bool trim = bench::intFromEnvironment("ZELVO_BENCH_MEMORY_TRIM", 0, 0) != 0;
    const bool appTrims = bench::intFromEnvironment("ZELVO_BENCH_APP_TRIM", 1, 0) != 0;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("leaving a space of %d cards and opening it again in the main window, %d times, 1440x900 offscreen, "
                "%s\n",
                cards, reopens, appTrims ? "the application trims the heap after a space is left" : "no trims");
    QTemporaryDir folder;
    const QString databasePath = folder.filePath(QStringLiteral("db.sqlite"));
    const QStringList spaces = bench::writeSpaces(
        DatabaseManager::makeQueue(databasePath),
        {.cards = cards, .groups = std::max(cards / 33, 1), .groupName = QStringLiteral("Group %1"),
         .mixedFileTypes = false, .aspectRatio = 1.333},
        {QStringLiteral("first"), QStringLiteral("second")});
    ::malloc_trim(0);
    const double startResident = bench::residentMegabytes();
    const qint64 startHeap = reopenHeapBytes();
    std::printf("  before opening: resident %.1f MB, heap in use %.1f MB\n", startResident,
                double(startHeap) / (1 << 20));

    Preferences prefs(folder.filePath(QStringLiteral("prefs.conf")));
    prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), spaces[0]);
    auto window = std::make_unique<MainWindow>();
    window->resize(1440, 900);
    window->show();
    AppStartup startup([databasePath] { return DatabaseManager::makeQueue(databasePath); });
    startup.start();
    const bool settled = reopenSpinUntil([&] {
        return startup.state() == AppStartup::State::Ready || startup.state() == AppStartup::State::Failed;
    });
    if (!settled || startup.state() != AppStartup::State::Ready) {
        std::printf("  start-up failed\n");
        return 1;
    }
    AppModel::Services services;
    if (!appTrims)
        services.trimHeap = [] {};
    std::shared_ptr<AppModel> model = makeLaunchModel(startup.database(), prefs, services);
    window->setModel(model);
    QImage frame(QSize(1440, 900), QImage::Format_ARGB32_Premultiplied);
    if (!reopenSpinUntil([&] { return reopenShows(*window, spaces[0]); }) || !reopenSettle(*window, frame)) {
        std::printf("  the first space did not open\n");
        return 1;
    }
    double lastResident = bench::residentMegabytes();
    qint64 lastHeap = reopenHeapBytes();
    std::printf("  first opened: resident %.1f MB, heap in use %.1f MB\n", lastResident, double(lastHeap) / (1 << 20));
    for (int round = 1; round <= reopens; ++round) {
        for (const QString &target : {spaces[1], spaces[0]}) {
            model->navigateToWorkspace(target);
            if (!reopenSpinUntil([&] { return reopenShows(*window, target); }) || !reopenSettle(*window, frame)) {
                std::printf("  switching did not finish\n");
                return 1;
            }
        }
        const double resident = bench::residentMegabytes();
        const qint64 heap = reopenHeapBytes();
        std::printf("  back %2d: resident %7.1f MB (%+6.1f MB), heap in use %7.1f MB (%+6.1f MB)\n", round, resident,
                    resident - lastResident, double(heap) / (1 << 20), double(heap - lastHeap) / (1 << 20));
        if (trim) {
            const ReopenTrim trimmedBy = reopenTrimOnAWorker();
            const double trimmed = bench::residentMegabytes();
            std::printf("           one more trim: resident %7.1f MB (%.1f ms on a worker, longest GUI-thread "
                        "allocation meanwhile %.2f ms)\n",
                        trimmed, trimmedBy.trimMs, trimmedBy.longestAllocationMs);
        }
        std::fflush(stdout);
        lastResident = bench::residentMegabytes();
        lastHeap = heap;
    }
    window.reset();
    model.reset();
    reopenTurnFor(0.5);
    return 0;
}
