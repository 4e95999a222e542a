// Taking applied plans back: undo, retry and rollback of the space's plans, and the revert of the last file move
// that the session window's notices offer. The apply engine does the file work and records its own plans.

#include "kit/coordinator/session_coordinator.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/plan_record.h"
#include "kit/store/session_store.h"

namespace zelvo {

// The field is set only after the whole read has succeeded, so a failed read is logged and the
// earlier timeline stays as it was.
void SessionCoordinator::refreshLandedTimeline()
{
    try {
        const std::vector<LandedTimelineStep> landed = m_applyEngine->landedTimeline(m_sessionId);
        setLandedTimeline(LandedTimelineStepList(landed.begin(), landed.end()));
    } catch (const std::exception &error) {
        logError(error);
    }
}

// Searches from the end of the engine's list and skips plans of other kinds: with Apply, Apply and
// then one of another kind, the second Apply is returned. None means that there is no such plan or
// that the read failed.
std::optional<PlanRecord> SessionCoordinator::lastApplyKindPlan() const
{
    try {
        const std::vector<PlanRecord> plans = m_applyEngine->plans(m_sessionId);
        for (auto it = plans.rbegin(); it != plans.rend(); ++it) {
            if (it->kind == PlanRecord::Kind::Apply)
                return *it;
        }
    } catch (const std::exception &) {
        // No plan to act on: the operation then does nothing.
    }
    return std::nullopt;
}

ApplyEngine::ExecutionReport SessionCoordinator::undoOrRetryUndo(const QString &planId, const QDateTime &now)
{
    // Only AlreadyUndone is handled here. Other engine errors pass on to the caller, which has to
    // be ready for a throw.
    try {
        return m_applyEngine->undo(planId, now);
    } catch (const ApplyEngine::EngineError &error) {
        // A second undo of the same plan would freeze another undo plan: the undo that stopped part-way is the one
        // to carry on.
        if (error.errorCase() != ApplyEngine::EngineError::Case::AlreadyUndone)
            throw;
        return m_applyEngine->retryFailed(error.sessionId(), 0, now);
    }
}

// Takes back the plan at the end of the undoable stack, then makes the session active again. The
// order matters: the session is touched only once the engine's undo has returned without throwing.
std::optional<ApplyEngine::ExecutionReport> SessionCoordinator::undoLastApply()
{
    assertGuiThread();
    const std::vector<PlanRecord> stack = undoableApplyStack();
    if (stack.empty())
        return std::nullopt;
    // One time serves both the undo and the reactivation, so the two records agree.
    const QDateTime now = m_services.clock->now();
    ApplyEngine::ExecutionReport report;
    try {
        report = undoOrRetryUndo(stack.back().id, now);
    } catch (const std::exception &error) {
        logError(error);
        // Rebuilt on failure as well, so the canvas shows whatever state the engine left behind
        // when it threw.
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return std::nullopt;
    }
    refreshLandedTimeline();
    // The undo has already run by now, so an empty result from this function does not prove that
    // no plan was undone.
    try {
        m_sessionStore->reactivate(m_sessionId, now);
    } catch (const std::exception &error) {
        logError(error);
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return std::nullopt;
    }
    // The gate follows the store: it is marked active only after the reactivation was written, so
    // a failed write leaves the space archived in both.
    if (isArchived())
        m_editGate->markActive();
    rebuildSnapshot(RebuildReason::SearchSetMayChange);
    return report;
}

// Carries on the last plan of kind Apply, even when plans of another kind come after it in the
// list. The report is returned also when steps failed again; none means no such plan or a thrown
// error.
std::optional<ApplyEngine::ExecutionReport> SessionCoordinator::retryFailed()
{
    assertGuiThread();
    const std::optional<PlanRecord> plan = lastApplyKindPlan();
    if (!plan)
        return std::nullopt;
    try {
        const ApplyEngine::ExecutionReport report = m_applyEngine->retryFailed(plan->id, 0, m_services.clock->now());
        refreshLandedTimeline();
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return report;
    } catch (const std::exception &error) {
        logError(error);
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return std::nullopt;
    }
}

// Picks its plan the same way as retryFailed but has the engine roll it back. On success the
// timeline is refreshed before the snapshot is rebuilt.
std::optional<ApplyEngine::ExecutionReport> SessionCoordinator::rollback()
{
    assertGuiThread();
    const std::optional<PlanRecord> plan = lastApplyKindPlan();
    if (!plan)
        return std::nullopt;
    try {
        const ApplyEngine::ExecutionReport report = m_applyEngine->rollback(plan->id, m_services.clock->now());
        refreshLandedTimeline();
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return report;
    } catch (const std::exception &error) {
        logError(error);
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return std::nullopt;
    }
}

void SessionCoordinator::revertLastFileMove()
{
    assertGuiThread();
    // Nothing is reverted while order changes are unavailable, while an apply result is still
    // kept, or when there is no move outcome to act on.
    if (!orderChangeAvailability().isAvailable() || m_applyResultSummary || !m_lastFileMoveOutcome)
        return;
    const FileMoveOutcome outcome = *m_lastFileMoveOutcome;
    // A copy is always rolled back, and a trash only if part of it failed: a trash with failed 0
    // is undone, with failed 1 it is rolled back. Other operations are undone whatever their
    // failed count.
    const bool viaRollback = outcome.operation == FileMoveOutcome::Operation::Copy
        || (outcome.operation == FileMoveOutcome::Operation::Trash && outcome.failed >= 1);
    const QDateTime now = m_services.clock->now();
    ApplyEngine::ExecutionReport report;
    try {
        report = viaRollback ? m_applyEngine->rollback(outcome.planId, now) : undoOrRetryUndo(outcome.planId, now);
    } catch (const std::exception &error) {
        logError(error);
        // The outcome is used up even when the engine throws, so a second call stops at the guard
        // above.
        setLastFileMoveOutcome(std::nullopt);
        return;
    }
    refreshLandedTimeline();
    rebuildSnapshot(RebuildReason::SearchSetMayChange);
    // Keeps what a retry needs: the plan named by the report, the number of failures, and which
    // way was taken. A report with failed 0 clears any earlier failure.
    setLastRevertFailure(report.failed >= 1 ? std::optional(RevertFailure{report.planId, report.failed, viaRollback})
                                            : std::nullopt);
    setLastFileMoveOutcome(std::nullopt);
}

void SessionCoordinator::retryLastRevert()
{
    assertGuiThread();
    if (!orderChangeAvailability().isAvailable() || m_applyResultSummary || !m_lastRevertFailure)
        return;
    const RevertFailure failure = *m_lastRevertFailure;
    const QDateTime now = m_services.clock->now();
    ApplyEngine::ExecutionReport report;
    try {
        // Repeats the way the first revert took: a rollback is rolled back again, an undo
        // continues with its failed steps.
        report = failure.viaRollback ? m_applyEngine->rollback(failure.planId, now)
                                     : m_applyEngine->retryFailed(failure.planId, 0, now);
    } catch (const std::exception &error) {
        // The stored failure is left in place here, so the retry can be called again.
        logError(error);
        return;
    }
    refreshLandedTimeline();
    rebuildSnapshot(RebuildReason::SearchSetMayChange);
    // If 3 steps had failed and 1 still does, the new failure holds 1 and keeps the same way for
    // the next retry. At 0 the failure is cleared and a further call does nothing.
    setLastRevertFailure(report.failed >= 1
                             ? std::optional(RevertFailure{report.planId, report.failed, failure.viaRollback})
                             : std::nullopt);
}

} // namespace zelvo
