// Snapshot reloads off the GUI thread: the watcher's batches and the background ingest ask for the snapshot of a large
// space without the GUI thread reading it, and bursts of them share one reload.

#include "kit/coordinator/core/snapshot_publisher.h"

#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_row_sharing.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/base/named_pools.h"

#include <optional>

namespace zelvo {

namespace {

/// The canvas rows as the row cache reads them in full, sharing the storage of the snapshot just loaded; none when
/// the read failed (logged): the next edit then reads them itself.
std::optional<CanvasUndoSnapshot> readCanvasRowsForReload(DatabaseQueue &db, const QString &sessionId,
                                                          const CanvasSnapshot &loaded)
{
    try {
        const WatchPhaseTimer timer("reload: canvas rows (worker)");
        return readCanvasRowsSharingWith(db, sessionId, loaded);
    } catch (...) {
        logCaught();
    }
    return std::nullopt;
}

} // namespace

SnapshotReloader &SnapshotPublisher::reloader()
{
    assertGuiThread();
    if (m_reloader)
        return *m_reloader;
    m_reloader = std::make_shared<SnapshotReloader>(
        this,
        [this]() -> SnapshotReloader::Load {
            // On the worker only the database is read; the publisher is not touched. The published snapshot goes
            // along (shared, not copied) so that the worker, not the GUI thread, compares every reference with it
            // and the new one shares its unchanged texts; a delivery checks that it is still the published one.
            return [db = m_space.db(), sessionId = m_space.sessionId(), basis = m_publishCount,
                    previous = m_snapshot] {
                LoadedSnapshot loaded;
                loaded.basis = basis;
                const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
                loaded.snapshot = loadSnapshotSharingTexts(db, sessionId, previous);
                // The write that asked for this reload (a merge's landing, a watcher batch) made the rows kept for
                // the next edit stale: they are read here too, so that the edit after it reads no whole space on
                // the GUI thread. Between the same two stamps, so that they are taken only while they are current.
                std::optional<CanvasUndoSnapshot> rows = readCanvasRowsForReload(*db, sessionId, loaded.snapshot);
                const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
                if (before && after && *before == *after) {
                    loaded.stamp = before;
                    if (rows)
                        loaded.rows = CanvasRowCache::ReadAhead::of(std::move(*rows), *before);
                }
                const WatchPhaseTimer timer("reload: changes (worker)");
                loaded.changes = SnapshotChanges::describing(previous, loaded.snapshot);
                return loaded;
            };
        },
        [this](const LoadedSnapshot &loaded, SnapshotReloadRequest &request) {
            return deliverReload(loaded, request);
        });
    return *m_reloader;
}

QFuture<void> SnapshotPublisher::reloadAfterFilesChanged()
{
    SnapshotReloadRequest request;
    request.reason = RebuildReason::SearchSetMayChange;
    QFuture<void> published = request.settledFuture();
    requestReload(std::move(request));
    return published;
}

void SnapshotPublisher::requestReload(SnapshotReloadRequest request)
{
    assertGuiThread();
    ++m_requestCount;
    if (isIngestPlacementRunning()) {
        // The placement's own reload follows it; this one waits so that it sees the placed cards.
        auto deferred = std::make_shared<SnapshotReloadRequest>(std::move(request));
        deferUntilIngestPlacement(IngestCheck::AtEndAndWhenRun, [deferred](SnapshotPublisher &self) {
            self.requestReload(std::move(*deferred));
        });
        return;
    }
    reloader().request(std::move(request));
}

bool SnapshotPublisher::isReloadPending() const
{
    assertGuiThread();
    return m_reloader && m_reloader->isBusy();
}

bool SnapshotPublisher::deliverReload(const LoadedSnapshot &loaded, SnapshotReloadRequest &request)
{
    assertGuiThread();
    const WatchPhaseTimer timer("reload: publish");
    if (loaded.basis != m_publishCount)
        return false; // a newer snapshot was published meanwhile: read again rather than go back
    if (isIngestPlacementRunning()) {
        requestReload(std::exchange(request, {}));
        return true;
    }
    // Stamp-checked when taken: rows that a later write made stale are never used.
    if (loaded.rows)
        m_canvasRows->offer(loaded.rows);
    publishReplacingOffThread(request, loaded);
    if (!request.reflowRefIds.isEmpty())
        m_host.reflowGroupsOfChangedRefs(request.reflowRefIds);
    return true;
}

void SnapshotPublisher::publishLoaded(RebuildReason reason, bool animate, LoadedSnapshot loaded)
{
    assertGuiThread();
    if (loaded.basis != m_publishCount || isIngestPlacementRunning()) {
        rebuild(reason, {}, animate, std::move(loaded.snapshot), {}, loaded.stamp);
        return;
    }
    SnapshotReloadRequest request;
    request.reason = reason;
    request.animate = animate;
    publishReplacingOffThread(request, std::move(loaded));
}

void SnapshotPublisher::publishReplacingOffThread(const SnapshotReloadRequest &request, LoadedSnapshot loaded)
{
    assertGuiThread();
    Q_ASSERT(loaded.basis == m_publishCount);
    // The changes were worked out against the snapshot that is still published (the basis says so). The one it
    // replaces is freed on a worker: tearing down every record of a large space stalled the GUI thread. The copy
    // shares the data, so the published snapshot's release below leaves the last reference to it here.
    auto replaced = std::make_shared<CanvasSnapshot>(m_snapshot);
    const bool large = m_largeSnapshotReplaced && replaced->cards.size() >= m_largeSnapshotCards;
    publish(request.reason, request.invalidatedRefIds, request.animate, std::move(loaded.snapshot), loaded.changes,
            loaded.stamp, {});
    NamedPools::start(watchUtilityPool(), [replaced = std::move(replaced)]() mutable { replaced.reset(); });
    if (large)
        m_largeSnapshotReplaced();
}

void SnapshotPublisher::setLargeSnapshotReplacedListener(qsizetype cards, std::function<void()> replaced)
{
    assertGuiThread();
    Q_ASSERT(cards >= 0);
    m_largeSnapshotCards = cards;
    m_largeSnapshotReplaced = std::move(replaced);
}

} // namespace zelvo
