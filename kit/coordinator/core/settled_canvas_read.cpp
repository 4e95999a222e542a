/*
 * Reads a space's snapshot and its canvas rows together and uses two stamps to tell whether the
 * database changed meanwhile. The stamp and the rows are passed on only when it did not; the
 * snapshot and its changes come back either way. The variant for use after a write supplies the
 * row reader and turns standard exceptions into an empty result.
 */
#include "kit/coordinator/core/settled_canvas_read.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"

#include <QThread>
#include <QThreadPool>

#include <exception>
#include <utility>

namespace zelvo {

QThreadPool &canvasEditWritePool()
{
    // Set up once by the first call, even when several threads arrive together; later calls return
    // the same pool.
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
    // A missing stamp counts as a change, since nothing then proves that the snapshot and rows
    // match. Both reads must stay between the two stamp reads.
    if (first && second && *first == *second) {
        read.loaded.stamp = first;
        if (rows)
            read.rows = CanvasRowCache::ReadAhead::of(std::move(*rows), *first);
    }
    read.loaded.basis = basis;
    read.loaded.changes = SnapshotChanges::describing(published, read.loaded.snapshot);
    return read;
}

std::optional<SettledCanvasRead> readSettledCanvasAfterWrite(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QString &sessionId, qint64 basis,
                                                             const CanvasSnapshot &published)
{
    try {
        // The snapshot to publish and the rows the next edit starts from, read between two equal stamps as a
        // reload reads them, and what changed against the published snapshot: the GUI thread compares nothing.
        return readSettledCanvas(db, sessionId, basis, published, [&] {
            // Has to live until the read below returns, hence a named local.
            const DatabaseQueue::SinglePassReads singlePass;
            return std::optional(
                db->read([&](Database &d) { return readCanvasUndoSnapshot(d, sessionId, QDateTime()); }));
        });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

} // namespace zelvo
