#include "kit/coordinator/core/stored_viewport_writes.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/database/database_stamp.h"
#include "kit/store/session_store.h"

#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <utility>

namespace zelvo {

namespace {

/// One thread: the writes land in the order they were asked for.
QThreadPool &viewportWritesPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("viewport-save"), QThread::InheritPriority, 1);
    return pool;
}

struct ViewportWriteKey
{
    const DatabaseQueue *db = nullptr;
    QString sessionId;

    friend bool operator==(const ViewportWriteKey &, const ViewportWriteKey &) = default;
};

size_t qHash(const ViewportWriteKey &key, size_t seed = 0)
{
    return qHashMulti(seed, quintptr(key.db), key.sessionId);
}

struct ViewportWriteOnItsWay
{
    QString json;
    quint64 sequence = 0;
};

/// The writes not landed yet, by space: each entry lives while its write task (which holds the database) runs, so
/// the key's database pointer can never name another queue.
struct ViewportWritesInFlight
{
    std::mutex mutex;
    QHash<ViewportWriteKey, ViewportWriteOnItsWay> bySpace;
    quint64 nextSequence = 0;
};

ViewportWritesInFlight &viewportWritesInFlight()
{
    static ViewportWritesInFlight inFlight;
    return inFlight;
}

} // namespace

QFuture<bool> StoredViewportWrites::submit(std::shared_ptr<DatabaseQueue> db, QString sessionId, QString json)
{
    Q_ASSERT(db);
    ViewportWritesInFlight &inFlight = viewportWritesInFlight();
    ViewportWriteKey key{db.get(), sessionId};
    quint64 sequence = 0;
    {
        const std::lock_guard lock(inFlight.mutex);
        sequence = ++inFlight.nextSequence;
        inFlight.bySpace.insert(key, ViewportWriteOnItsWay{json, sequence});
    }
    return runPooled(viewportWritesPool(), [db = std::move(db), key = std::move(key), json, sequence] {
        bool stored = false;
        try {
            // The write touches no canvas row: the space's kept rows may follow the stamp it moves on.
            SessionStore(db).setCanvasViewport(key.sessionId, json, true);
            stored = true;
        } catch (...) {
            logCaught();
        }
        ViewportWritesInFlight &writes = viewportWritesInFlight();
        const std::lock_guard lock(writes.mutex);
        // A later write of the same space keeps its entry until it lands itself.
        const auto found = writes.bySpace.constFind(key);
        if (found != writes.bySpace.cend() && found->sequence == sequence)
            writes.bySpace.erase(found);
        return stored;
    });
}

std::optional<QString> StoredViewportWrites::pending(const DatabaseQueue *db, const QString &sessionId)
{
    ViewportWritesInFlight &inFlight = viewportWritesInFlight();
    const std::lock_guard lock(inFlight.mutex);
    const auto found = inFlight.bySpace.constFind(ViewportWriteKey{db, sessionId});
    if (found == inFlight.bySpace.cend())
        return std::nullopt;
    return found->json;
}

void StoredViewportWrites::waitForWrites()
{
    viewportWritesPool().waitForDone();
}

} // namespace zelvo
