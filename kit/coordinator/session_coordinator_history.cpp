// The coordinator's side of the canvas history: what the history reaches of the space, the operations that read
// the canvas history together with the applied plans, and the history's former names on the coordinator.

#include "kit/coordinator/session_coordinator.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/database/plan_record.h"

namespace zelvo {

/// The history's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::HistoryHost final : public CanvasHistory::Host
{
public:
    explicit HistoryHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

    CreatedEmptyFileIdentity createEmptyFile(const QString &path) const override
    {
        return m_c.m_createEmptyFileExclusively(path);
    }
    std::optional<QString> volumeOf(const QString &path) const override { return m_c.m_volumeUUIDForPath(path); }

    const CanvasSnapshot &publishedSnapshot() const override { return m_c.m_publisher->snapshot(); }
    void rebuild(RebuildReason reason, bool animate) override { m_c.m_publisher->rebuild(reason, {}, animate); }
    bool isTimelineHeldByFlows() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.m_renameError.has_value()
            || m_c.m_applyResultSummary.has_value();
    }
    bool isCompareOpen() const override { return !m_c.m_viewRequests->compareRefs().isEmpty(); }

    void showCanvasHint(const QString &hint, const std::optional<ReportedError> &reason,
                        const std::optional<QString> &detail) override
    {
        m_c.showCanvasUndoHint(hint, reason, detail);
    }
    void filesChangedOnDisk() override { m_c.m_publisher->bumpFileInfoRevision(); }
    void shelfChanged() override
    {
        if (m_c.m_onShelfMutation)
            m_c.m_onShelfMutation();
    }
    void restartWatching() override { m_c.m_watching->restartWatching(); }

private:
    SessionCoordinator &m_c;
};

std::unique_ptr<CanvasHistory::Host> SessionCoordinator::makeHistoryHost()
{
    return std::make_unique<HistoryHost>(*this);
}

// Canvas history and applied plans together --------------------------------------------------------------------

OperationHistoryProjection SessionCoordinator::operationHistory() const
{
    return OperationHistoryProjection::make(m_history->canvasTimeline(), m_history->canvasTimelineCurrentIndex(),
                                            m_historyBaselineAt, m_landedTimeline);
}

std::vector<PlanRecord> SessionCoordinator::undoableApplyStack() const
{
    assertGuiThread();
    try {
        // The audit log says which plan each undo took back, which need not be the newest one.
        return m_applyEngine->undoableApplyStack(m_sessionId);
    } catch (const std::exception &) {
        // Nothing can be undone when the plans cannot be read; the undo itself would report the failure.
        return {};
    }
}

bool SessionCoordinator::canUndo() const
{
    assertGuiThread();
    if (isIngestPlacementInFlight())
        return false;
    const bool editable = orderChangeAvailability().isAvailable();
    const qint64 cursor = m_history->canvasTimelineCursor();
    if (cursor > 0 && (editable || m_history->isOrderPreservingCanvasMutation(cursor - 1)))
        return true;
    return editable && !undoableApplyStack().empty();
}

QCoro::Task<bool> SessionCoordinator::undoLastCanvasOrApply() { return m_history->undoCanvasMutation(); }

// The history's former names -------------------------------------------------------------------------------------

std::optional<CanvasUndoSnapshot> SessionCoordinator::captureCanvasSnapshot(const QDateTime &now) const
{
    return m_history->captureCanvasSnapshot(now);
}

void SessionCoordinator::truncateCanvasRedoRegion() { m_history->truncateCanvasRedoRegion(); }

void SessionCoordinator::cancelPendingHistoryRestore() { m_history->cancelPendingHistoryRestore(); }

QList<CanvasTimelineStep> SessionCoordinator::canvasTimeline() const { return m_history->canvasTimeline(); }

std::optional<qsizetype> SessionCoordinator::canvasTimelineCurrentIndex() const
{
    return m_history->canvasTimelineCurrentIndex();
}

qint64 SessionCoordinator::requestedHistoryCursor() const { return m_history->requestedHistoryCursor(); }

bool SessionCoordinator::canUndoCanvasMutation() const { return m_history->canUndoCanvasMutation(); }

bool SessionCoordinator::canRedoCanvasMutation() const { return m_history->canRedoCanvasMutation(); }

bool SessionCoordinator::canMoveCanvasTimelineCursor(qint64 target) const
{
    return m_history->canMoveCanvasTimelineCursor(target);
}

bool SessionCoordinator::isOrderPreservingCanvasMutation(qint64 position) const
{
    return m_history->isOrderPreservingCanvasMutation(position);
}

QCoro::Task<bool> SessionCoordinator::moveCanvasTimelineCursor(qint64 target)
{
    return m_history->moveCanvasTimelineCursor(target);
}

QCoro::Task<bool> SessionCoordinator::scrubCanvasTimeline(std::optional<qint64> stepIndex)
{
    return m_history->scrubCanvasTimeline(stepIndex);
}

void SessionCoordinator::requestCanvasTimelineScrub(std::optional<qint64> stepIndex)
{
    m_history->requestCanvasTimelineScrub(stepIndex);
}

void SessionCoordinator::enqueueHistoryRestore(qint64 target) { m_history->enqueueHistoryRestore(target); }

QCoro::Task<bool> SessionCoordinator::redoCanvasMutation() { return m_history->redoCanvasMutation(); }

bool SessionCoordinator::canvasViewCanUndoCanvasMutation() const { return m_history->canvasViewCanUndoCanvasMutation(); }

bool SessionCoordinator::canvasViewCanRedoCanvasMutation() const { return m_history->canvasViewCanRedoCanvasMutation(); }

bool SessionCoordinator::canvasViewUndoCanvasMutation() { return m_history->canvasViewUndoCanvasMutation(); }

bool SessionCoordinator::canvasViewRedoCanvasMutation() { return m_history->canvasViewRedoCanvasMutation(); }

bool SessionCoordinator::restoreCanvasState(const CanvasUndoSnapshot &snapshot,
                                            const std::vector<CanvasPlacementState> &placementSteps,
                                            const std::function<void(Database &)> &extraWrites)
{
    return m_history->restoreCanvasState(snapshot, placementSteps, extraWrites);
}

std::optional<QString> SessionCoordinator::crossSpaceReplayBlocker(qint64 target) const
{
    return m_history->crossSpaceReplayBlocker(target);
}

std::vector<CanvasPlacementState> SessionCoordinator::canvasPlacementSteps(qint64 target,
                                                                           const CanvasUndoSnapshot &destination) const
{
    return m_history->canvasPlacementSteps(target, destination);
}

std::optional<CanvasPlacementState>
SessionCoordinator::composedCardPlacement(qint64 target, const CanvasUndoSnapshot &destination) const
{
    return m_history->composedCardPlacement(target, destination);
}

std::function<void(Database &)> SessionCoordinator::crossSpaceExtraWrites(qint64 target) const
{
    return m_history->crossSpaceExtraWrites(target);
}

QCoro::Task<FileRefDriftReconciler::Result> SessionCoordinator::reconcileExternalRefs(std::vector<FileRefRecord> refs)
{
    return m_history->reconcileExternalRefs(std::move(refs));
}

std::vector<FileRefRecord> SessionCoordinator::fileRefs(const QSet<QString> &ids) const
{
    return m_history->fileRefs(ids);
}

} // namespace zelvo
