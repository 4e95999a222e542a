#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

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
