// Folder watching: 10,000 files created in a watched folder, and the time until every one of them has been reported,
// by the event stream alone and by a space's watcher (which also reports them as new files). Prints its figures.
// The count can be changed with ZELVO_BENCH_WATCHER_FILES. Arguments are ignored, so that the common benchmark
// runner can pass its own.

#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/fs_events_watcher.h"
#include "kit/fileref/session_watcher.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

struct Progress
{
    std::mutex mutex;
    std::condition_variable changed;
    QSet<QString> reported;
    int batches = 0;
    qint64 events = 0;
    bool rescanAsked = false;
};

QStringList createFiles(const QString &dir, int count, double *seconds)
{
    QStringList paths;
    paths.reserve(count);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/file-%2.txt").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, "x", 1);
            ::close(fd);
        }
        paths << path;
    }
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    return paths;
}

/// Waits until every path is reported; returns the seconds since `timer` started, or a negative value on time-out.
double waitForAll(Progress &progress, int count, const QElapsedTimer &timer)
{
    std::unique_lock lock(progress.mutex);
    const bool done = progress.changed.wait_for(lock, 120s, [&] { return progress.reported.size() >= count; });
    return done ? double(timer.nsecsElapsed()) / 1e9 : -1.0;
}

struct Timings
{
    /// Seconds spent creating the files.
    double createSeconds = 0;
    /// Seconds from the first create until every file was reported; negative on time-out.
    double allSeconds = 0;
};

/// Starts `watcher`, creates `count` files in `root` and waits until `progress` has them all; stops the watcher.
template<typename Watcher>
Timings createWhileWatching(Watcher &watcher, const QString &root, int count, Progress &progress)
{
    watcher.start();
    QElapsedTimer timer;
    timer.start();
    Timings timings;
    createFiles(root, count, &timings.createSeconds);
    timings.allSeconds = waitForAll(progress, count, timer);
    watcher.stop();
    return timings;
}

void benchStream(int count)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    Progress progress;
    FSEventsWatcher watcher({root}, 0.1, true, [&](const std::vector<FSEventsWatcher::Event> &batch) {
        std::lock_guard lock(progress.mutex);
        ++progress.batches;
        progress.events += qint64(batch.size());
        for (const auto &event : batch) {
            if ((event.flags & FSEventsWatcher::Flag::isFile) && (event.flags & FSEventsWatcher::Flag::created))
                progress.reported.insert(event.path);
            if (event.flags & FSEventsWatcher::Flag::mustScanSubDirs)
                progress.rescanAsked = true;
        }
        progress.changed.notify_all();
    });
    const auto [createSeconds, allSeconds] = createWhileWatching(watcher, root, count, progress);

    std::lock_guard lock(progress.mutex);
    std::printf("event stream:   %d files created in %.3f s; all reported after %.3f s (%.3f s after the last "
                "create); %d batches, %lld events%s\n",
                count, createSeconds, allSeconds, allSeconds - createSeconds, progress.batches,
                static_cast<long long>(progress.events), progress.rescanAsked ? "; a rescan was asked for" : "");
}

void benchSession(int count)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    auto queue = DatabaseManager::makeInMemoryQueue();
    const QString sessionId = SessionStore(queue).createSession("Bench", {root}, QDateTime::currentDateTimeUtc()).id;
    Progress progress;
    SessionWatcher watcher(
        queue, sessionId, {root}, {root}, [] { return std::vector<FileRefRecord>(); }, [] { return QSet<QString>(); },
        [] { return QSet<QString>(); },
        [&](const std::vector<SessionWatcher::Change> &changes) {
            std::lock_guard lock(progress.mutex);
            ++progress.batches;
            for (const auto &change : changes) {
                if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&change)) {
                    progress.events += detected->paths.size();
                    for (const QString &path : detected->paths)
                        progress.reported.insert(path);
                }
            }
            progress.changed.notify_all();
        });
    const auto [createSeconds, allSeconds] = createWhileWatching(watcher, root, count, progress);

    std::lock_guard lock(progress.mutex);
    std::printf("space watcher:  %d files created in %.3f s; all reported as new after %.3f s (%.3f s after the "
                "last create); %d calls\n",
                count, createSeconds, allSeconds, allSeconds - createSeconds, progress.batches);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    int count = qEnvironmentVariableIntValue("ZELVO_BENCH_WATCHER_FILES", &ok);
    if (!ok || count <= 0)
        count = 10000;
    benchStream(count);
    benchSession(count);
    return 0;
}
