#include "kit/coordinator/watch_work.h"

#include <QThread>

namespace zelvo {

QThreadPool &watchUtilityPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return *pool;
}

QThreadPool &ingestPool()
{
    static QThreadPool *pool = new QThreadPool;
    return *pool;
}

QThreadPool &watcherActorPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

} // namespace zelvo
