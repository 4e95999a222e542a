#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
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
    const ThreadLevel target = levelFor(pool.threadPriority());
    const ThreadLevel current = currentThreadLevel();
    if (current == target || (target.idle && current.idle))
        return;
    if (!setThreadLevel(target, current)) {
        const int error = errno;
        qCWarning(lcNamedPools).noquote() << "[NamedPools] a thread of" << pool.objectName() << "stays at nice"
                                          << current.nice << (current.idle ? "(idle)" : "") << "instead of"
                                          << target.nice << (target.idle ? "(idle)" : "") << ":" << std::strerror(error);
    }
#endif
}

void NamedPools::start(QThreadPool &pool, std::function<void()> task, int priority)
{
    Q_ASSERT(task);
    pool.start(
        [&pool, task = std::move(task)] {
            enterLevel(pool);
            task();
        },
        priority);
}

bool NamedPools::tryStart(QThreadPool &pool, std::function<void()> task)
{
    Q_ASSERT(task);
    return pool.tryStart([&pool, task = std::move(task)] {
        enterLevel(pool);
        task();
    });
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
