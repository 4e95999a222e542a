// The audit controller's fields, the values derived from them, and the small operations that open, leave and close
// the audit dock.

#include "kit/coordinator/audit/audit.h"

#include "kit/apply/apply_engine.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/history/landed_timeline_step.h"

#include <algorithm>

namespace zelvo {

namespace {

constexpr bool auditFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
};

/// The cards a selection move's resolution could not give a folder, once its model lists them.
template<typename Resolution>
int unboundCount(const Resolution &resolution)
{
    if constexpr (requires { resolution.unboundRefIds.size(); })
        return int(resolution.unboundRefIds.size());
    else
        return 0;
}

} // namespace

Audit::Audit(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_history(history), m_host(host)
{
    assertGuiThread();
    // The landed timeline and the undoable plans are read on a worker once the controller is owned
    // (`readAppliedPlans`).
}

Audit::~Audit() = default;

void Audit::setSelf(std::weak_ptr<Audit> self)
{
    assertGuiThread();
    m_self = self;
    m_preflightFlow.setOwner(std::move(self));
}

bool Audit::isObserved(Field field) { return auditFieldObserved[int(field)]; }

QString Audit::fieldName(Field field) { return fieldTableName(field); }

void Audit::didSetAuditSessionActive(bool) { m_host.reconcileRightDock(); }

// Derived values ----------------------------------------------------------------------------------------------------

bool Audit::isDirectMoveReview() const
{
    assertGuiThread();
    return m_pendingDirectoryMove || m_pendingFlowMove || m_pendingSelectionMove;
}

bool Audit::canOpenAuditSession() const
{
    assertGuiThread();
    return m_gate.orderChangeAvailability().isAvailable() && !m_host.hasRenameOrOrganizeInFlight()
        && !m_host.hasRenameError() && !m_applyResultSummary;
}

int Audit::preflightSkippedCount() const
{
    assertGuiThread();
    int count = m_preflightDraft ? m_preflightDraft->skipCount() : 0;
    if (m_pendingFlowMove)
        count += m_pendingFlowMove->skippedFileCount();
    if (m_pendingSelectionMove)
        count += unboundCount(*m_pendingSelectionMove);
    if (m_selectionMove && m_preflightDraft)
        count += int(m_preflightDraft->droppedRefIds.size());
    return count;
}

AuditPage Audit::auditPage() const
{
    assertGuiThread();
    return AuditDockRules::auditPage(m_applyResultSummary.has_value(), m_preflightDraft.has_value(),
                                     m_preflightLoading);
}

bool Audit::isAuditDocked() const
{
    assertGuiThread();
    return AuditDockRules::isAuditDocked(m_auditSessionActive, m_selectionMove.has_value(),
                                         m_host.organizeHoldsDock(), false);
}

// Operations --------------------------------------------------------------------------------------------------------

void Audit::openAuditSession()
{
    assertGuiThread();
    if (canOpenAuditSession())
        setAuditSessionActive(true);
}

void Audit::dismissPreflight()
{
    assertGuiThread();
    m_preflightFlow.cancel();
    setPreflightDraft(std::nullopt);
    setPreflightRelationNotices(std::nullopt);
    setPreflightLoading(false);
    setPendingDirectoryMove(std::nullopt);
    setPendingFlowMove(std::nullopt);
    setPendingSelectionMove(std::nullopt);
}

void Audit::invalidateOpenPreflightAfterDirectMutation()
{
    assertGuiThread();
    if (!m_preflightDraft && !m_preflightLoading)
        return;
    if (isDirectMoveReview())
        closeAuditDock();
    else
        dismissPreflight();
}

void Audit::closeAuditDock()
{
    assertGuiThread();
    m_host.endOrganize();
    setAuditSessionActive(false);
    dismissPreflight();
    setConflictPolicies({});
    setSplitFileSetIds({});
    setApplyResultSummary(std::nullopt);
    setApplyFailures({});
    setApplyCompletions({});
    setLastAuditPlanId(std::nullopt);
    setLastAuditPlanApplied(false);
    setAuditNonPlanNotExecuted(0);
    setRollbackFailedCount(0);
    setUndoFailedCount(0);
    setLastAuditWasDirectoryMove(false);
    setSelectionMove(std::nullopt);
    setAuditError(std::nullopt);
}

void Audit::adoptLandedTimeline(const std::vector<LandedTimelineStep> &landed)
{
    assertGuiThread();
    // Steps past the newest known one ran since the space opened. Before the timeline read at opening is in,
    // the date tells them from those of earlier sessions.
    const qint64 known = m_newestLandedStepId.value_or(-1);
    qint64 newest = known;
    bool ranNow = false;
    for (const LandedTimelineStep &step : landed) {
        if (step.id <= known)
            continue;
        newest = std::max(newest, step.id);
        if (!m_newestLandedStepId && step.performedAt < m_space.historyBaselineAt())
            continue;
        ranNow = true;
        if (step.planId)
            m_landedAfterCanvasStep.insert(*step.planId, m_history.nextCanvasUndoStepId());
    }
    m_newestLandedStepId = newest;
    setLandedTimeline(LandedTimelineStepList(landed.begin(), landed.end()));
    // A change of files is the newest action: what was undone on the canvas before it is no longer redone.
    if (ranNow)
        m_history.fileChangeLanded();
}

void Audit::adoptOpeningLandedTimeline(const std::vector<LandedTimelineStep> &landed)
{
    assertGuiThread();
    for (const LandedTimelineStep &step : landed)
        m_newestLandedStepId = std::max(m_newestLandedStepId.value_or(-1), step.id);
    if (!m_newestLandedStepId)
        m_newestLandedStepId = -1;
    setLandedTimeline(LandedTimelineStepList(landed.begin(), landed.end()));
}

void Audit::refreshLandedTimeline()
{
    assertGuiThread();
    try {
        adoptLandedTimeline(m_space.applyEngine().landedTimeline(m_space.sessionId()));
    } catch (...) {
        logCoordinatorError(std::current_exception());
    }
}

} // namespace zelvo
