/*
 * Creates the named single-thread pool on first use and returns that same pool afterwards.
 */
#include "app/shelf/shelf_store_pool.h"

#include "kit/base/named_pools.h"

namespace zelvo {

QThreadPool &shelfStorePool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("shelf-store"), QThread::InheritPriority, 1);
    return pool;
}

} // namespace zelvo
