// The shelf with 1,000 items (ZELVO_BENCH_SHELF_ITEMS): enqueueing them through the panel model and the model's
// publish of the whole shelf (one read for every put-back state), each as the time the GUI thread spent and as the
// time until done; the reference monitor's full pass, the CPU the process takes while nothing changes, and the time
// until a file renamed by another program is followed. Prints its figures with the machine's load. Arguments are
// ignored, so that the common benchmark runner can pass its own.

#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_reference_monitor_factory.h"
#include "bench/bench_figures.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/shelf/shelf_reference_monitor.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

/// Sums the time the GUI thread is awake (between the event dispatcher's "awake" and "about to block") while on.
class ShelfBenchGuiBusyMeter
{
public:
    ShelfBenchGuiBusyMeter()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (m_on && !m_awake) {
                m_awake = true;
                m_timer.restart();
            }
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_on && m_awake) {
                m_busy += double(m_timer.nsecsElapsed()) / 1e9;
                m_awake = false;
            }
        });
    }

    /// Starts measuring; the calling code counts as busy.
    void begin()
    {
        m_on = true;
        m_awake = true;
        m_busy = 0;
        m_timer.start();
    }

    /// Stops measuring; answers the busy seconds.
    double end()
    {
        if (m_awake)
            m_busy += double(m_timer.nsecsElapsed()) / 1e9;
        m_on = false;
        m_awake = false;
        return m_busy;
    }

private:
    QElapsedTimer m_timer;
    bool m_on = false;
    bool m_awake = false;
    double m_busy = 0;
};

/// Runs a task to its end in a nested event loop.
template<typename T>
T runShelfBenchTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    const auto runner = [&]() -> QCoro::Task<> {
        QCoro::Task<T> awaited = std::move(task);
        result.emplace(co_await awaited);
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    if (!done)
        loop.exec();
    return std::move(*result);
}

QCoro::Task<bool> shelfBenchStartWatching(ShelfPanelModel *model)
{
    QCoro::Task<void> starting = model->startWatchingFileReferences();
    co_await starting;
    co_return true;
}

/// Counts the monitor's reports and lets the benchmark wait for one after which a condition holds.
struct ShelfBenchReports
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void report()
    {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }

    bool waitUntil(const std::function<bool()> &condition, std::chrono::seconds timeout = 60s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, condition);
    }
};

double shelfBenchCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString shelfBenchLoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().trimmed()).section(u' ', 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int itemCount = bench::intFromEnvironment("ZELVO_BENCH_SHELF_ITEMS", 1000);
    const int perFolder = 100;
    std::printf("shelf: %d items in folders of %d; load average %s; %u cores\n", itemCount, perFolder,
                qPrintable(shelfBenchLoadAverage()), std::thread::hardware_concurrency());

    QTemporaryDir dir;
    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    Preferences defaults(dir.filePath(QStringLiteral("prefs.conf")));

    QStringList paths;
    for (int i = 0; i < itemCount; ++i) {
        const QString folder = dir.filePath(QStringLiteral("folder-%1").arg(i / perFolder, 3, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        const QString path = QStringLiteral("%1/file-%2.txt").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        paths.append(path);
    }

    ShelfBenchGuiBusyMeter meter;
    int exitCode = 0;
    {
        ShelfPanelModel::Dependencies deps;
        deps.db = db;
        deps.defaults = &defaults;
        deps.canCreateOrder = [] { return true; };
        deps.ownerSessionID = [] { return std::optional<QString>(); };
        deps.makeReferenceMonitor = &makeShelfReferenceMonitor;
        ShelfPanelModel model(std::move(deps));
        runShelfBenchTask(model.reload());

        // Enqueue: every file at once, as a drop of many files does.
        auto started = bench::Clock::now();
        meter.begin();
        const bool landed = runShelfBenchTask(model.enqueuePreparedURLs(paths, {}));
        double gui = meter.end();
        double total = bench::secondsSince(started);
        std::printf("enqueue %d files through the model: %.1f ms of GUI thread (goal: under 16 ms), %.1f ms until "
                    "published%s\n",
                    itemCount, gui * 1000, total * 1000, landed ? "" : " (FAILED)");

        // Publish: the whole shelf read again with every put-back state, then published.
        std::vector<double> guiTimes;
        std::vector<double> totals;
        for (int round = 0; round < 5; ++round) {
            started = bench::Clock::now();
            meter.begin();
            runShelfBenchTask(model.reload());
            guiTimes.push_back(meter.end());
            totals.push_back(bench::secondsSince(started));
        }
        std::printf("publish %zu entries: median %.1f ms of GUI thread (goal: under 16 ms), median %.1f ms until "
                    "published\n",
                    model.entries().size(), bench::median(guiTimes) * 1000, bench::median(totals) * 1000);
        runShelfBenchTask(shelfBenchStartWatching(&model));
        model.stopWatchingFileReferences();
    }
    NamedPools::drain();

    // The monitor's full pass: a watch per folder, every reference refreshed.
    ShelfBenchReports reports;
    ShelfReferenceMonitor monitor(db, [&reports] { reports.report(); });
    const auto passStart = bench::Clock::now();
    monitor.refresh();
    reports.waitUntil([&] { return reports.count >= 1; });
    const double passSeconds = bench::secondsSince(passStart);
    monitor.waitForQueuedSteps();
    const ShelfReferenceMonitor::State state = monitor.state();
    std::printf("monitor pass over %d references: %.1f ms; %lld folders watched, %lld files polled\n", itemCount,
                passSeconds * 1000, qlonglong(state.watchPaths.size()), qlonglong(state.unwatchedRefIds.size()));

    // Idle: nothing changes on disk; nothing should run.
    const int idleSeconds = bench::intFromEnvironment("ZELVO_BENCH_SHELF_IDLE_SECONDS", 3);
    const double cpuBefore = shelfBenchCpuSeconds();
    int reportsBefore = 0;
    {
        std::lock_guard lock(reports.mutex);
        reportsBefore = reports.count;
    }
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double idleCpu = shelfBenchCpuSeconds() - cpuBefore;
    int idlePasses = 0;
    {
        std::lock_guard lock(reports.mutex);
        idlePasses = reports.count - reportsBefore;
    }
    std::printf("idle for %d s: %.2f ms of CPU (goal: none), %d passes\n", idleSeconds, idleCpu * 1000, idlePasses);

    // A file renamed by another program: the time until its reference holds the new path.
    const QString oldPath = paths.at(paths.size() / 2);
    const QString newPath = oldPath + QStringLiteral(".renamed");
    const std::optional<QString> refId = db->read([&](Database &database) -> std::optional<QString> {
        const std::optional<SqlValue> id = database.fetchScalar(
            QStringLiteral("SELECT id FROM file_refs WHERE current_path = ?"), {oldPath});
        return id ? std::optional<QString>(id->toText()) : std::nullopt;
    });
    if (!refId) {
        std::printf("rename: the file is not on the shelf\n");
        return 1;
    }
    const auto renameStart = bench::Clock::now();
    QFile::rename(oldPath, newPath);
    const bool followed = reports.waitUntil([&] {
        const std::optional<FileRefRecord> now
            = db->read([&](Database &database) { return FileRefRecord::fetchOne(database, *refId); });
        return now && now->currentPath == newPath;
    });
    const double followSeconds = bench::secondsSince(renameStart);
    if (followed) {
        std::printf("rename followed after %.0f ms (goal: within 1000 ms)\n", followSeconds * 1000);
    } else {
        std::printf("rename NOT followed within 60 s\n");
        exitCode = 1;
    }
    return exitCode;
}
