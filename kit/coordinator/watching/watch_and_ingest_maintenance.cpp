// Start-up maintenance: healing stale group frames, back-filling image aspect ratios and native metadata, and
// abandoning a background ingest.

#include "kit/coordinator/watching/watch_and_ingest.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_frame_healer.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/record_persistence.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/native_metadata.h"
#include "kit/store/session_store.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

QThreadPool &utilityPool() { return NamedPools::utility(); }

std::optional<FileRefRecord> readRef(DatabaseQueue &db, const QString &refId)
{
    return db.read([&](Database &database) { return FileRefRecord::fetchOne(database, refId); });
}

std::optional<NativeMeta> decodedMeta(const FileRefRecord &ref)
{
    if (!ref.nativeMeta)
        return std::nullopt;
    return NativeMeta::decode(*ref.nativeMeta);
}

} // namespace

void WatchAndIngest::healPlannedGroupFrames(GroupFrameHealer::Plan plan, DatabaseStamp stamp)
{
    assertGuiThread();
    healOffGuiThread(1, std::move(plan), std::move(stamp));
}

void WatchAndIngest::healStaleGroupFramesOffGuiThread()
{
    assertGuiThread();
    healOffGuiThread(1);
}

namespace {

/// What the worker's heal came to; `Failed` when the store refused (logged there, nothing written).
enum class MaintenanceHealResult { Written, NothingStale, Raced, Failed };

/// With `planned`, that heal is written; otherwise one is planned against `snapshot` over the rows read now.
QFuture<MaintenanceHealResult> runMaintenanceHeal(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                                  CanvasSnapshot snapshot, DatabaseStamp stamp,
                                                  std::optional<GroupFrameHealer::Plan> planned,
                                                  std::function<void()> beforeWrite)
{
    return runPooled(utilityPool(), [db, sessionId, snapshot = std::move(snapshot), stamp,
                                              planned = std::move(planned), beforeWrite = std::move(beforeWrite)] {
        try {
            const GroupFrameHealer::Outcome outcome = planned
                ? GroupFrameHealer::writeUnchanged(db, sessionId, *planned, stamp, beforeWrite)
                : GroupFrameHealer::healUnchanged(db, sessionId, snapshot, stamp, beforeWrite);
            switch (outcome) {
            case GroupFrameHealer::Outcome::Written: return MaintenanceHealResult::Written;
            case GroupFrameHealer::Outcome::NothingStale: return MaintenanceHealResult::NothingStale;
            case GroupFrameHealer::Outcome::Raced: return MaintenanceHealResult::Raced;
            }
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        } catch (...) {
            logCaught();
        }
        return MaintenanceHealResult::Failed;
    });
}

} // namespace

void WatchAndIngest::healOffGuiThread(int attempt, std::optional<GroupFrameHealer::Plan> planned,
                                      std::optional<DatabaseStamp> plannedStamp)
{
    assertGuiThread();
    Q_ASSERT(attempt >= 1);
    Q_ASSERT(planned.has_value() == plannedStamp.has_value());
    // Planned only against a snapshot whose stamp is known: the worker takes the rows for it only while the database
    // is still at that stamp. A heal planned ahead carries the stamp of the rows it was made from.
    const std::optional<DatabaseStamp> stamp = planned ? plannedStamp : m_host.publishedSnapshotStamp();
    if (!stamp) {
        healAfterReload(attempt);
        return;
    }
    // The snapshot goes along shared, not copied; a heal planned ahead needs none.
    CanvasSnapshot snapshot = planned ? CanvasSnapshot() : m_host.publishedSnapshot();
    m_groupFrameHealFlow.start([db = m_space.db(), sessionId = m_space.sessionId(), snapshot = std::move(snapshot),
                                stamp = *stamp,
                                planned = std::move(planned), beforeWrite = m_space.services().beforeGroupFrameHealWrite,
                                attempt](FlowSlot::Flow flow) mutable -> QCoro::Task<void> {
        // The snapshot goes to the worker whole: once the heal's reload replaced it, its last share is let go there,
        // not on the GUI thread as this flow ends.
        auto healing =
            flow.until(runMaintenanceHeal(db, sessionId, std::move(snapshot), stamp, std::move(planned), beforeWrite));
        const std::optional<MaintenanceHealResult> result = co_await healing;
        const auto self = flow.resume<WatchAndIngest>();
        if (!self || !result)
            co_return;
        if (*result == MaintenanceHealResult::Written) {
            // Published by the usual reload on a worker; a reload that began before the heal's write reads again.
            SnapshotReloadRequest request;
            request.reason = RebuildReason::PositionOnly;
            self->m_host.requestSnapshotReload(std::move(request));
        } else if (*result == MaintenanceHealResult::Raced) {
            self->healAfterReload(attempt);
        }
    });
}

void WatchAndIngest::healAfterReload(int attempt)
{
    assertGuiThread();
    if (attempt >= staleHealAttempts) {
        // Writes keep racing the heal: the frames stay as they are until the space opens again.
        qCInfo(lcCoordinator) << "group frames left unhealed: the space kept being written while they were planned";
        return;
    }
    SnapshotReloadRequest request;
    request.reason = RebuildReason::PositionOnly;
    request.whenSettled.push_back([weak = m_self, attempt] {
        if (const std::shared_ptr<WatchAndIngest> self = weak.lock())
            self->healOffGuiThread(attempt + 1);
    });
    m_host.requestSnapshotReload(std::move(request));
}

namespace {

QFuture<int> runImageAspectBackfill(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    return runPooled(utilityPool(), [db, sessionId] {
        try {
            return FileRefStore(db, sessionId).backfillMissingImageAspects();
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return 0; // a failed back-fill counts as none: no rebuild, no message
        }
    });
}

} // namespace

void WatchAndIngest::startImageAspectBackfill()
{
    assertGuiThread();
    // The result is dropped when the space is released.
    m_imageAspectBackfillFlow.start([db = m_space.db(), sessionId = m_space.sessionId()](FlowSlot::Flow flow)
                                        -> QCoro::Task<void> {
        auto backfill = flow.until(runImageAspectBackfill(db, sessionId));
        const std::optional<int> count = co_await backfill;
        if (const auto self = flow.resume<WatchAndIngest>(); self && count && *count > 0)
            self->reloadAfterAspectBackfill();
    });
}

QCoro::Task<int> WatchAndIngest::backfillImageAspects()
{
    assertGuiThread();
    const std::weak_ptr<WatchAndIngest> weak = m_self;
    // Futures are named before they are awaited: GCC 12 destroys a temporary inside `co_await` twice.
    QFuture<int> backfill = runImageAspectBackfill(m_space.db(), m_space.sessionId());
    const int count = co_await backfill;
    const auto self = weak.lock();
    if (self && count > 0)
        self->reloadAfterAspectBackfill();
    co_return count;
}

void WatchAndIngest::reloadAfterAspectBackfill()
{
    assertGuiThread();
    // The cards of the filled images take their height from the aspect: the snapshot is read again on a worker.
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    m_host.requestSnapshotReload(std::move(reload));
}

QCoro::Task<int> WatchAndIngest::backfillNativeMeta(QStringList refIds)
{
    assertGuiThread();
    if (m_gate.isArchived())
        co_return 0;
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QString sessionId = m_space.sessionId();
    QFuture<int> backfill = runPooled(utilityPool(), [db, sessionId, refIds] {
        try {
            return FileRefStore(db, sessionId).backfillMissingNativeMeta(refIds);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return 0;
        }
    });
    const int count = co_await backfill;
    co_return count;
}

QCoro::Task<std::optional<NativeMeta>> WatchAndIngest::nativeMeta(QString refId)
{
    assertGuiThread();
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QString sessionId = m_space.sessionId();
    const std::weak_ptr<WatchAndIngest> weak = m_self;

    QFuture<std::optional<FileRefRecord>> read = runPooled(utilityPool(), [db, refId] {
        try {
            return readRef(*db, refId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return std::optional<FileRefRecord>();
        }
    });
    const std::optional<FileRefRecord> stored = co_await read;
    if (!stored)
        co_return std::nullopt;
    if (std::optional<NativeMeta> meta = decodedMeta(*stored))
        co_return meta;

    // The archive check comes after the first read: the space may have been archived meanwhile.
    const auto self = weak.lock();
    if (!self || self->m_gate.isArchived())
        co_return std::nullopt;
    QFuture<std::optional<FileRefRecord>> extraction = runPooled(utilityPool(), [db, sessionId, refId] {
        try {
            FileRefStore(db, sessionId).backfillMissingNativeMeta({refId});
        } catch (const std::exception &error) {
            logCoordinatorError(error); // whether anything was extracted is decided by the second read
        }
        try {
            return readRef(*db, refId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return std::optional<FileRefRecord>();
        }
    });
    const std::optional<FileRefRecord> extracted = co_await extraction;
    if (!extracted)
        co_return std::nullopt;
    co_return decodedMeta(*extracted);
}

void WatchAndIngest::abandonInFlightIngest()
{
    assertGuiThread();
    if (!m_ingestProgress && !m_ingestFlow.task())
        return;
    if (m_gate.isIngestPlacementInFlight()) {
        // The placement already runs on the canvas: let it finish, only stop showing progress.
        m_ingestFlow.supersede();
        setIngestProgress(std::nullopt);
        return;
    }
    m_ingestFlow.cancel();
    if (m_ingestProgress)
        setIngestProgress(std::nullopt);
}

} // namespace zelvo
