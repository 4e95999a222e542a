#include "kit/coordinator/core/settled_canvas_read.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"

#include <QThread>
#include <QThreadPool>

#include <utility>

namespace zelvo {

QThreadPool &canvasEditWritePool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("canvas edit writes"), QThread::NormalPriority, 1);
    return pool;
}

SettledCanvasRead readSettledCanvas(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, qint64 basis,
                                    const CanvasSnapshot &published,
                                    const std::function<std::optional<CanvasUndoSnapshot>()> &readRows)
{
    Q_ASSERT(db && readRows);
    SettledCanvasRead read;
    const std::optional<DatabaseStamp> first = DatabaseStamp::read(*db);
    read.loaded.snapshot = SnapshotPublisher::loadSnapshot(db, sessionId);
    std::optional<CanvasUndoSnapshot> rows = readRows();
    const std::optional<DatabaseStamp> second = DatabaseStamp::read(*db);
    if (first && second && *first == *second) {
        read.loaded.stamp = first;
        if (rows)
            read.rows = CanvasRowCache::ReadAhead::of(std::move(*rows), *first);
    }
    read.loaded.basis = basis;
    read.loaded.changes = SnapshotChanges::between(published, read.loaded.snapshot);
    return read;
}

} // namespace zelvo
