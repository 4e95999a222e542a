/*
 * Registers running watchers in one process-wide set, so that a final stop can reach them. `admit`
 * and `withdraw` add and remove entries, while `stopAll` closes the set to newcomers, halts a copy
 * of it without holding the mutex, then erases what it halted. The mutex guards the set and both
 * flags.
 */
#include "kit/fileref/session_watcher_shutdown.h"

#include "kit/base/log.h"
#include "kit/fileref/session_watcher.h"

#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace zelvo {

namespace {

struct RunningWatchers
{
    std::mutex mutex;
    std::condition_variable settled;
    std::unordered_set<SessionWatcher *> running;
    bool closed = false;
    bool stopping = false;
};

RunningWatchers &runningWatchers()
{
    // Never destroyed: a watcher that stops as the process ends still finds it.
    static auto *watchers = new RunningWatchers;
    return *watchers;
}

} // namespace

SessionWatcherShutdown::SessionWatcherShutdown()
{
    RunningWatchers &watchers = runningWatchers();
    const std::lock_guard lock(watchers.mutex);
    watchers.closed = false;
}

SessionWatcherShutdown::~SessionWatcherShutdown()
{
    stopAll();
}

void SessionWatcherShutdown::stopAll()
{
    RunningWatchers &watchers = runningWatchers();
    std::vector<SessionWatcher *> toStop;
    {
        const std::lock_guard lock(watchers.mutex);
        Q_ASSERT(!watchers.stopping);
        watchers.closed = true;
        watchers.stopping = true;
        // Copied because halting joins threads: doing that under the mutex would block `admit`,
        // `withdraw` and `runningCount` until the last thread ended.
        toStop.assign(watchers.running.cbegin(), watchers.running.cend());
    }
    if (!toStop.empty())
        qCInfo(lcFileRefs).noquote()
            << QStringLiteral("[SessionWatcher] stopping %1 watcher(s) still running as the program ends")
                   .arg(toStop.size());
    // A watcher being destroyed meanwhile waits in `withdraw` until this is done with it.
    for (SessionWatcher *watcher : toStop)
        watcher->halt();
    {
        // Entries go before `stopping` is cleared, so a `withdraw` woken afterwards erases an
        // absent key, which does nothing.
        const std::lock_guard lock(watchers.mutex);
        for (SessionWatcher *watcher : toStop)
            watchers.running.erase(watcher);
        watchers.stopping = false;
    }
    watchers.settled.notify_all();
}

int SessionWatcherShutdown::runningCount()
{
    RunningWatchers &watchers = runningWatchers();
    const std::lock_guard lock(watchers.mutex);
    return int(watchers.running.size());
}

bool SessionWatcherShutdown::admit(SessionWatcher *watcher)
{
    Q_ASSERT(watcher);
    RunningWatchers &watchers = runningWatchers();
    const std::lock_guard lock(watchers.mutex);
    // Tested under the lock that covers the insert, so `stopAll` cannot close the set between the
    // two and miss this watcher.
    if (watchers.closed)
        return false;
    watchers.running.insert(watcher);
    return true;
}

void SessionWatcherShutdown::withdraw(SessionWatcher *watcher)
{
    RunningWatchers &watchers = runningWatchers();
    std::unique_lock lock(watchers.mutex);
    // Waiting releases the mutex, which `stopAll` must take again to clear `stopping`.
    watchers.settled.wait(lock, [&] { return !watchers.stopping; });
    watchers.running.erase(watcher);
}

} // namespace zelvo
