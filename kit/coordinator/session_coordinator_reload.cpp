// Snapshot reloads off the GUI thread: the watcher's batches and the background ingest ask for the snapshot of a large
// space without the GUI thread reading it, and bursts of them share one reload.

#include "kit/coordinator/session_coordinator.h"

#include "kit/coordinator/snapshot_reload.h"
#include "kit/coordinator/watch_work.h"
#include "kit/database/database_queue.h"

#include <QThreadPool>

namespace zelvo {

SnapshotReloader &SessionCoordinator::snapshotReloader()
{
    assertGuiThread();
    if (m_snapshotReloader)
        return *m_snapshotReloader;
    // Every publication counts, whoever made it: a synchronous rebuild after a reload began makes its result old.
    connect(this, &SessionCoordinator::fieldChanged, this, [this](Field field) {
        if (field == Field::snapshot)
            ++m_snapshotPublishCount;
    });
    m_snapshotReloader = std::make_shared<SnapshotReloader>(
        this,
        [this]() -> SnapshotReloader::Load {
            // On the worker only the database is read; the coordinator is not touched. The published snapshot goes
            // along (shared, not copied) so that the worker, not the GUI thread, compares every reference with it;
            // a delivery checks that it is still the published one.
            return [db = m_db, sessionId = m_sessionId, basis = m_snapshotPublishCount, previous = m_snapshot] {
                LoadedSnapshot loaded;
                loaded.basis = basis;
                const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
                loaded.snapshot = loadSnapshot(db, sessionId);
                const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
                if (before && after && *before == *after)
                    loaded.stamp = before;
                const WatchPhaseTimer timer("reload: changes (worker)");
                loaded.changes = SnapshotChanges::between(previous, loaded.snapshot);
                return loaded;
            };
        },
        [this](const LoadedSnapshot &loaded, SnapshotReloadRequest &request) {
            return deliverSnapshotReload(loaded, request);
        });
    return *m_snapshotReloader;
}

void SessionCoordinator::requestSnapshotReload(SnapshotReloadRequest request)
{
    assertGuiThread();
    if (isIngestPlacementInFlight() && m_ingestFlow.task()) {
        // The placement's own reload follows it; this one waits so that it sees the placed cards.
        auto deferred = std::make_shared<SnapshotReloadRequest>(std::move(request));
        deferUntilIngestPlacement([deferred](SessionCoordinator &coordinator) {
            coordinator.requestSnapshotReload(std::move(*deferred));
        });
        return;
    }
    snapshotReloader().request(std::move(request));
}

bool SessionCoordinator::isSnapshotReloadPending() const
{
    assertGuiThread();
    return m_snapshotReloader && m_snapshotReloader->isBusy();
}

bool SessionCoordinator::deliverSnapshotReload(const LoadedSnapshot &loaded, SnapshotReloadRequest &request)
{
    assertGuiThread();
    const WatchPhaseTimer timer("reload: publish");
    if (loaded.basis != m_snapshotPublishCount)
        return false; // a newer snapshot was published meanwhile: read again rather than go back
    if (isIngestPlacementInFlight() && m_ingestFlow.task()) {
        requestSnapshotReload(std::exchange(request, {}));
        return true;
    }
    // The changes were worked out against the snapshot that is still published (the basis says so). The one it
    // replaces is freed on a worker: tearing down every record of a large space stalled the GUI thread. The copy
    // shares the data, so the published snapshot's release below leaves the last reference to it here.
    auto replaced = std::make_shared<CanvasSnapshot>(m_snapshot);
    publishSnapshot(request.reason, request.invalidatedRefIds, request.animate, loaded.snapshot, loaded.changes,
                    loaded.stamp, {});
    watchUtilityPool().start([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    if (!request.reflowRefIds.isEmpty())
        reflowGroupsOfChangedRefs(request.reflowRefIds);
    return true;
}

} // namespace zelvo
