// Relation scans: when the detection pass runs for a space, and how its findings reach the open snapshot.

#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watch_work.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/database/database_queue.h"
#include "kit/relations/relation_scanner.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace zelvo {

namespace {

QThreadPool &relationScanPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("relation-scan"), QThread::LowPriority);
    return pool;
}

/// One coordinator pass at a time in the process, whatever pass the coordinator was given. The relation scanner
/// takes its own lock inside, so other users of the scanner wait as well.
std::mutex &coordinatorRelationPassLock()
{
    static std::mutex lock;
    return lock;
}

void runScannerPass(const std::shared_ptr<DatabaseQueue> &db, const QDateTime &now,
                    const std::function<bool()> &shouldContinue)
{
    RelationScanner::Config config;
    config.largeFileHashThreshold = 268'435'456;
    RelationScanner(db, config, shouldContinue).runDetectionPass(now);
}

} // namespace

void SessionCoordinator::scheduleRelationScan()
{
    assertGuiThread();
    // New files being placed or an archived space: the scan comes with the next change that asks for one.
    if (!orderChangeAvailability().isAvailable())
        return;
    if (m_relationScanFlow.isRunning()) {
        m_relationScanPending = true;
        return;
    }
    Services::RelationPass pass = m_services.relationPass ? m_services.relationPass : &runScannerPass;
    m_relationScanFlow.start([pass, db = m_db, now = m_services.clock->now()](FlowSlot::Flow flow) {
        return runRelationScan(flow, pass, db, now);
    });
}

QCoro::Task<void> SessionCoordinator::runRelationScan(FlowSlot::Flow flow, Services::RelationPass pass,
                                                      std::shared_ptr<DatabaseQueue> db, QDateTime now)
{
    // A coordinator gone before the pass ends hears nothing, and the pass still runs to its end.
    auto passing = flow.run(relationScanPool(), [pass, db, now, task = flow.task()] {
        if (task.isCancelled())
            return;
        const std::lock_guard guard(coordinatorRelationPassLock());
        try {
            pass(db, now, [task] { return !task.isCancelled(); });
        } catch (const RelationScanner::Cancelled &) {
            // A cancelled pass simply ends; what it stored stays.
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        } catch (...) {
            logCoordinatorError(std::current_exception());
        }
    });
    const std::optional<FlowSlot::Done> ran = co_await passing;
    if (const auto self = flow.resume<SessionCoordinator>(); ran && self)
        self->relationScanFinished(flow);
}

void SessionCoordinator::relationScanFinished(const FlowSlot::Flow &flow)
{
    assertGuiThread();
    // No longer the running scan: a follow-up may start from here.
    m_relationScanFlow.release(flow);
    ++m_relationScanGeneration;
    refreshRelationGroupsSnapshot();
    if (m_relationScanPending) {
        m_relationScanPending = false;
        scheduleRelationScan();
    }
}

bool SessionCoordinator::deferRelationRefreshUntilIngestPlacement()
{
    if (!isIngestPlacementInFlight() || !m_ingestFlow.task())
        return false;
    // Once after this ingest ends, unless the coordinator is gone or a newer ingest (or none) took its place.
    const qint64 generation = m_ingestFlow.generation();
    m_ingestFlow.whenFinished([weak = m_self, generation] {
        const auto self = weak.lock();
        if (!self || self->m_ingestFlow.generation() != generation)
            return;
        QMetaObject::invokeMethod(
            self.get(),
            [weak] {
                if (const auto again = weak.lock())
                    again->refreshRelationGroupsSnapshot();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void SessionCoordinator::refreshRelationGroupsSnapshot()
{
    assertGuiThread();
    if (deferRelationRefreshUntilIngestPlacement())
        return;
    if (!m_publisher->refreshRelationGroups())
        return;
    if (m_canvasView)
        m_viewLink->showSnapshot(m_snapshot, pendingCardIds(), {}, false, {});
}

} // namespace zelvo
