#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace zelvo {

namespace {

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

void drainOnExit() { NamedPools::drain(); }

} // namespace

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
