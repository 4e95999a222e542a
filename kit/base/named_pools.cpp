#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcNamedPools, "ai.zelvo.app.pools")

struct Entry
{
    QThreadPool *pool = nullptr;
    NamedPools::Description description;
};

std::mutex registryMutex;
std::vector<Entry> &registry()
{
    static auto *entries = new std::vector<Entry>; // like the pools, kept until the process ends
    return *entries;
}

std::vector<QThreadPool *> registeredPools()
{
    const std::lock_guard lock(registryMutex);
    std::vector<QThreadPool *> pools;
    pools.reserve(registry().size());
    for (const Entry &entry : registry())
        pools.push_back(entry.pool);
    return pools;
}

std::mutex quitMutex;
std::stop_source &quitSource()
{
    static auto *source = new std::stop_source; // kept until the process ends, like the pools
    return *source;
}

void drainOnExit() { NamedPools::drainForQuit(NamedPools::kQuitWaitMs); }

/// Whether the calling thread has entered the level of the pool it belongs to.
thread_local bool threadLevelEntered = false;

#ifdef Q_OS_LINUX
int threadNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
    return errno == 0 ? nice : 0;
}

/// The GUI thread's nice value (the process's first thread): the levels count from it, so that an application started
/// under `nice` keeps its order instead of trying to rise above where it was started.
int guiNice()
{
    static const int nice = [] {
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, id_t(getpid()));
        return errno == 0 ? value : 0;
    }();
    return nice;
}

/// Where a pool's threads run: its level counted from the GUI thread's.
NamedPools::ThreadLevel poolTarget(const QThreadPool &pool)
{
    NamedPools::ThreadLevel target = NamedPools::levelFor(pool.threadPriority());
    target.nice = std::min(guiNice() + target.nice, 19);
    return target;
}

/// Whether a thread at `current` runs below `target`.
bool runsBelow(const NamedPools::ThreadLevel &current, const NamedPools::ThreadLevel &target)
{
    if (target.idle)
        return false;
    return current.idle || current.nice > target.nice;
}

/// Starts tasks on behalf of threads that yield. A new thread takes its creator's level, so a pool at the GUI's level
/// whose thread a yielding task made would run below the GUI thread for that thread's whole life: an unprivileged
/// process may never bring a thread's nice value back down. Such starts are handed to this thread, which is made by
/// the first thread that lowers itself, just before it does, and so stays at the GUI's level; the caller waits for
/// the start (a queue and a wake-up), not for the task.
class LevelStarter final
{
public:
    static LevelStarter *made() { return s_instance.load(std::memory_order_acquire); }

    static void make()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            auto *starter = new LevelStarter; // kept until the process ends, like the pools
            std::thread([starter] { starter->serve(); }).detach();
            s_instance.store(starter, std::memory_order_release);
        });
    }

    void runAndWait(const std::function<void()> &starting)
    {
        std::packaged_task<void()> task([&starting] { starting(); });
        std::future<void> done = task.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_wake.notify_one();
        done.get(); // rethrows what the start threw
    }

private:
    [[noreturn]] void serve()
    {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            task();
        }
    }

    static inline std::atomic<LevelStarter *> s_instance{nullptr};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_queue;
};

/// Moves the calling thread to `target`; false (errno kept) where the process may not.
bool setThreadLevel(const NamedPools::ThreadLevel &target, const NamedPools::ThreadLevel &current)
{
    const sched_param param{};
    if (target.idle)
        return current.idle || sched_setscheduler(0, SCHED_IDLE, &param) == 0;
    // Out of SCHED_IDLE first: the nice value counts only under the normal policy.
    if (current.idle && sched_setscheduler(0, SCHED_OTHER, &param) != 0)
        return false;
    return current.nice == target.nice || setpriority(PRIO_PROCESS, id_t(gettid()), target.nice) == 0;
}
#endif

} // namespace

NamedPools::ThreadLevel NamedPools::levelFor(QThread::Priority priority)
{
    switch (priority) {
    case QThread::IdlePriority:
        return {0, true};
    case QThread::LowestPriority:
        return {15, false};
    case QThread::LowPriority:
        return {10, false};
    case QThread::NormalPriority:
    case QThread::HighPriority:
    case QThread::HighestPriority:
    case QThread::TimeCriticalPriority:
    case QThread::InheritPriority:
        break;
    }
    return {};
}

NamedPools::ThreadLevel NamedPools::currentThreadLevel()
{
#ifdef Q_OS_LINUX
    return {threadNice(), sched_getscheduler(0) == SCHED_IDLE};
#else
    return {};
#endif
}

void NamedPools::enterLevel(QThreadPool &pool)
{
    if (threadLevelEntered)
        return;
    // A thread waiting for a task's future may run the task itself: it keeps its own level.
    if (!pool.contains(QThread::currentThread()))
        return;
    threadLevelEntered = true;
#ifdef Q_OS_LINUX
    const ThreadLevel target = poolTarget(pool);
    const ThreadLevel current = currentThreadLevel();
    if (current == target || (target.idle && current.idle))
        return;
    // Made while this thread is still where it began: the starter must not yield (see `LevelStarter`).
    if (runsBelow(target, current))
        LevelStarter::make();
    if (!setThreadLevel(target, current)) {
        const int error = errno;
        qCWarning(lcNamedPools).noquote() << "[NamedPools] a thread of" << pool.objectName() << "stays at nice"
                                          << current.nice << (current.idle ? "(idle)" : "") << "instead of"
                                          << target.nice << (target.idle ? "(idle)" : "") << ":" << std::strerror(error);
    }
#endif
}

void NamedPools::startAtLevel(QThreadPool &pool, const std::function<void()> &starting)
{
    Q_ASSERT(starting);
#ifdef Q_OS_LINUX
    // The starter is made with the first pool (or by the first thread that lowers itself): before it, no thread of a
    // pool exists, so none yields.
    if (LevelStarter *starter = LevelStarter::made(); starter && runsBelow(currentThreadLevel(), poolTarget(pool))) {
        starter->runAndWait(starting);
        return;
    }
#endif
    starting();
}

void NamedPools::start(QThreadPool &pool, std::function<void()> task, int priority)
{
    Q_ASSERT(task);
    startAtLevel(pool, [&] {
        pool.start(
            [&pool, task = std::move(task)] {
                enterLevel(pool);
                task();
            },
            priority);
    });
}

bool NamedPools::tryStart(QThreadPool &pool, std::function<void()> task)
{
    Q_ASSERT(task);
    bool started = false;
    startAtLevel(pool, [&] {
        started = pool.tryStart([&pool, task = std::move(task)] {
            enterLevel(pool);
            task();
        });
    });
    return started;
}

QThreadPool &NamedPools::utility()
{
    static QThreadPool &pool = create(QStringLiteral("utility"), QThread::LowPriority);
    return pool;
}

QThreadPool &NamedPools::userInitiated()
{
    static QThreadPool &pool = create(QStringLiteral("user-initiated"));
    return pool;
}

QThreadPool &NamedPools::create(const QString &name, QThread::Priority priority, int maxThreads)
{
    Q_ASSERT(!name.isEmpty());
#ifdef Q_OS_LINUX
    // Made while a thread at the GUI's level asks; a pool of idle priority has its threads made idle by Qt itself,
    // so they never lower themselves and cannot be counted on to make it.
    if (!LevelStarter::made() && !runsBelow(currentThreadLevel(), NamedPools::ThreadLevel{guiNice(), false}))
        LevelStarter::make();
#endif
    auto *pool = new QThreadPool; // never deleted: its threads may still be parked when the process ends
    pool->setObjectName(name);
    if (priority != QThread::InheritPriority)
        pool->setThreadPriority(priority);
    if (maxThreads > 0)
        pool->setMaxThreadCount(maxThreads);
    const std::lock_guard lock(registryMutex);
    // The application object's end waits for the pools, whoever made the first one.
    if (registry().empty())
        qAddPostRoutine(drainOnExit);
    registry().push_back({pool, {name, priority, std::max(maxThreads, 0)}});
    return *pool;
}

bool NamedPools::drain(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    // A task may hand work to another pool before it ends, so wait until a whole round finds every pool idle.
    for (bool busy = true; busy;) {
        busy = false;
        for (QThreadPool *pool : registeredPools()) {
            if (pool->activeThreadCount() == 0)
                continue;
            busy = true;
            if (deadline.hasExpired())
                return false;
            pool->waitForDone(deadline.isForever() ? -1 : int(deadline.remainingTime()));
        }
    }
    return true;
}

std::stop_token NamedPools::quitToken()
{
    const std::lock_guard lock(quitMutex);
    return quitSource().get_token();
}

bool NamedPools::drainForQuit(int timeoutMs)
{
    {
        // Stopped outside the lock: the callbacks that run now may read the token again.
        std::stop_source stopping;
        {
            const std::lock_guard lock(quitMutex);
            stopping = quitSource();
        }
        stopping.request_stop();
    }
    const bool idle = drain(timeoutMs);
    if (!idle) {
        QStringList busy;
        for (QThreadPool *pool : registeredPools()) {
            if (pool->activeThreadCount() > 0)
                busy.append(QStringLiteral("%1 (%2 running)").arg(pool->objectName()).arg(pool->activeThreadCount()));
        }
        qCWarning(lcNamedPools).noquote() << "[NamedPools] gave up waiting after" << timeoutMs
                                          << "ms for:" << busy.join(QStringLiteral(", "));
    }
    // Once every pool is idle, tasks started from now on get a fresh token. After a wait given up the token stays
    // stopped: the tasks still running read it again at each of their waits and must go on seeing the quit.
    if (idle) {
        const std::lock_guard lock(quitMutex);
        quitSource() = std::stop_source();
    }
    return idle;
}

bool NamedPools::isIdle()
{
    for (QThreadPool *pool : registeredPools()) {
        if (pool->activeThreadCount() > 0)
            return false;
    }
    return true;
}

QList<NamedPools::Description> NamedPools::pools()
{
    const std::lock_guard lock(registryMutex);
    QList<Description> descriptions;
    for (const Entry &entry : registry())
        descriptions.append(entry.description);
    return descriptions;
}

} // namespace zelvo
