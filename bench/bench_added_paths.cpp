// Adding a folder of many files to an open space (the add-files command), against the GUI thread: a folder of
// ZELVO_BENCH_ADDED_FILES files (20,000 by default) is added with `addFilesByURLs` while a zero-interval timer on the
// GUI thread notes every turn of the event loop. Printed per round: the time from the call to the placed group, the
// longest GUI-thread turn in it (with the GUI thread's own CPU time), and the reading of the folder alone (what the
// worker does: one listing, each file's status and identity), which the GUI thread waited for when it read the folder
// itself. A second add of the folder to another new space, without the timer (whose turns cost CPU time of their own),
// gives the GUI thread's CPU time over the whole add. Medians over ZELVO_BENCH_ROUNDS rounds (3 by default), each on a new space; the load average is printed.

#include "bench/bench_figures.h"

#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watching/staged_added_paths.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::secondsSince;

struct AddedFigures
{
    double totalSeconds = 0;
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    double guiCpuMs = 0;
    qint64 cards = 0;
};

/// Adds the folder while a zero-interval timer notes each turn of the GUI thread's event loop (unless `probed` is
/// false); the first turn starts at the call, so what runs before it returns counts too.
AddedFigures timedAdd(SessionCoordinator &coordinator, const QString &folder, bool probed)
{
    AddedFigures figures;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(0);
    Clock::time_point last = Clock::now();
    double lastCpu = bench::threadCpuMilliseconds();
    const auto noteTurn = [&] {
        const Clock::time_point now = Clock::now();
        const double cpu = bench::threadCpuMilliseconds();
        const double turn = std::chrono::duration<double, std::milli>(now - last).count();
        if (turn > figures.longestTurnMs) {
            figures.longestTurnMs = turn;
            figures.longestTurnCpuMs = cpu - lastCpu;
        }
        last = now;
        lastCpu = cpu;
    };
    QObject::connect(&ticker, &QTimer::timeout, &loop, noteTurn);
    bool done = false;
    const Clock::time_point start = Clock::now();
    const double startCpu = bench::threadCpuMilliseconds();
    if (probed)
        ticker.start();
    QCoro::connect(coordinator.addFilesByURLs({QUrl::fromLocalFile(folder)}), &loop, [&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    if (probed)
        noteTurn();
    ticker.stop();
    figures.totalSeconds = secondsSince(start);
    figures.guiCpuMs = bench::threadCpuMilliseconds() - startCpu;
    return figures;
}

struct BenchSpace
{
    std::shared_ptr<DatabaseQueue> queue;
    QString sessionId;
};

/// A new database file with one space, set up as the application opens its database.
BenchSpace newSpace(const QString &databasePath)
{
    BenchSpace space;
    space.queue = DatabaseQueue::open(databasePath);
    DatabaseManager::migrator().migrate(*space.queue);
    DatabaseManager::useWriteAheadLogOnceOpened(*space.queue, databasePath);
    space.sessionId =
        SessionStore(space.queue).createSession(QStringLiteral("Bench"), {}, QDateTime::currentDateTimeUtc()).id;
    return space;
}

/// Adds the folder to a new space; false (reported) when not every file got its card.
bool addToNewSpace(const QString &databasePath, const QString &folder, int files, bool probed, AddedFigures &figures)
{
    const BenchSpace space = newSpace(databasePath);
    auto coordinator = SessionCoordinator::create(space.queue, space.sessionId, QDateTime::currentDateTimeUtc(), {});
    QCoreApplication::processEvents();
    figures = timedAdd(*coordinator, folder, probed);
    // The space closes here, not during the next add's figures.
    coordinator.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 cards = SessionStore(space.queue).visibleCardCount(space.sessionId);
    if (cards != files) {
        std::fprintf(stderr, "placed %lld cards of %d\n", static_cast<long long>(cards), files);
        return false;
    }
    return true;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int files = bench::intFromEnvironment("ZELVO_BENCH_ADDED_FILES", 20000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 3);

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("dropped"));
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/f%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
            std::fprintf(stderr, "cannot write the folder\n");
            return 1;
        }
    }

    std::vector<double> total;
    std::vector<double> longest;
    std::vector<double> longestCpu;
    std::vector<double> guiCpu;
    std::vector<double> reading;
    for (int round = 0; round < rounds; ++round) {
        {
            // The reading alone, as the worker does it (the page cache is warm for both).
            const BenchSpace space = newSpace(root.filePath(QStringLiteral("read-%1.sqlite").arg(round)));
            const bench::Clock::time_point readStart = bench::Clock::now();
            const StagedAddedPaths staged = StagedAddedPaths::read(space.queue, space.sessionId, {folder});
            reading.push_back(secondsSince(readStart) * 1e3);
            if (staged.folders.size() != 1 || staged.folders.front().staged.size() != std::size_t(files)) {
                std::fprintf(stderr, "the folder was not read whole\n");
                return 1;
            }
        }
        AddedFigures figures;
        AddedFigures unprobed;
        if (!addToNewSpace(root.filePath(QStringLiteral("db-%1.sqlite").arg(round)), folder, files, true, figures)
            || !addToNewSpace(root.filePath(QStringLiteral("cpu-%1.sqlite").arg(round)), folder, files, false,
                              unprobed))
            return 1;
        total.push_back(figures.totalSeconds * 1e3);
        longest.push_back(figures.longestTurnMs);
        longestCpu.push_back(figures.longestTurnCpuMs);
        guiCpu.push_back(unprobed.guiCpuMs);
        std::printf("round %d: add %.1f ms, longest GUI turn %.1f ms (GUI CPU %.1f ms), GUI CPU in all %.1f ms, "
                    "reading alone %.1f ms\n",
                    round + 1, total.back(), longest.back(), longestCpu.back(), guiCpu.back(), reading.back());
    }
    std::printf("added folder of %d files, load %.2f, medians of %d: add %.1f ms, longest GUI turn %.1f ms (GUI CPU "
                "%.1f ms), GUI CPU in all %.1f ms, reading alone (now on a worker) %.1f ms\n",
                files, loadAverage(), rounds, bench::median(total), bench::median(longest),
                bench::median(longestCpu), bench::median(guiCpu), bench::median(reading));
    return 0;
}
