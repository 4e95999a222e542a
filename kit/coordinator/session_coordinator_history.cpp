// The coordinator's side of the canvas history: what the history reaches of the space, the operations that read
// the canvas history together with the applied plans.

#include "kit/coordinator/session_coordinator_part_host.h"
#include "kit/coordinator/core/snapshot_reload.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/database/plan_record.h"
#include "kit/history/operation_history_projection.h"

namespace zelvo {

/// The history's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::HistoryHost final : public CoordinatorPartHost<CanvasHistory::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    CreateEmptyFileExclusively emptyFileCreation() const override { return m_c.m_createEmptyFileExclusively; }
    VolumeLookup volumeLookup() const override { return m_c.m_volumeUUIDForPath; }

    void rebuild(RebuildReason reason, bool animate) override { m_c.m_publisher->rebuild(reason, {}, animate); }
    void requestReload(RebuildReason reason) override
    {
        SnapshotReloadRequest request;
        request.reason = reason;
        m_c.m_publisher->requestReload(std::move(request));
    }
    void publishLoaded(RebuildReason reason, bool animate, LoadedSnapshot loaded) override
    {
        m_c.m_publisher->publishLoaded(reason, animate, std::move(loaded));
    }
    qint64 publicationCount() const override { return m_c.m_publisher->publicationCount(); }
    CanvasRowCache &canvasRows() override { return m_c.m_publisher->canvasRows(); }
    bool isTimelineHeldByFlows() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.m_renaming->renameError().has_value()
            || m_c.m_audit->applyResultSummary().has_value() || m_c.m_addedPathsPlacementsInFlight > 0;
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
};

std::unique_ptr<CanvasHistory::Host> SessionCoordinator::Hosts::makeHistoryHost(SessionCoordinator &coordinator)
{
    return std::make_unique<HistoryHost>(coordinator);
}

// Canvas history and applied plans together --------------------------------------------------------------------

OperationHistoryProjection SessionCoordinator::operationHistory() const
{
    return OperationHistoryProjection::make(m_history->canvasTimeline(), m_history->canvasTimelineCurrentIndex(),
                                            m_context->historyBaselineAt(), m_audit->landedTimeline());
}

bool SessionCoordinator::canUndo() const
{
    assertGuiThread();
    if (m_editGate->isIngestPlacementInFlight())
        return false;
    const bool editable = m_editGate->orderChangeAvailability().isAvailable();
    const qint64 cursor = m_history->canvasTimelineCursor();
    if (cursor > 0 && (editable || m_history->isOrderPreservingCanvasMutation(cursor - 1)))
        return true;
    // Read off the GUI thread as the space opened and after every plan run; nothing is read here.
    return editable && !m_audit->undoableApplyStack().empty();
}

} // namespace zelvo
