// Taking applied plans back: undo, retry and rollback of the space's plans, and the revert of the last file move
// that the session window's notices offer. The apply engine does the file work, on the coordinator's apply runner,
// and records its own plans; the GUI thread only picks the plan before and publishes the outcome after.

#include "kit/coordinator/audit/audit.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/database_queue.h"
#include "kit/database/plan_record.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/history/operation_history_localization.h"
#include "kit/store/space_apply_lock.h"

#include <QFuture>

#include <algorithm>
#include <iterator>

#include <qcoro/qcorofuture.h>

namespace zelvo {

void Audit::adoptLandedTimelineOf(const EngineRun &run)
{
    assertGuiThread();
    if (run.landed)
        adoptLandedTimeline(*run.landed);
}

std::optional<PlanRecord> Audit::applyKindPlanOf(ApplyEngine &engine, const QString &sessionId, const QString &planId)
{
    try {
        for (const PlanRecord &plan : engine.plans(sessionId)) {
            if (plan.id == planId && plan.kind == PlanRecord::Kind::Apply)
                return plan;
        }
    } catch (const std::exception &) {
        // No plan to act on: the operation then does nothing.
    }
    return std::nullopt;
}

std::optional<PlanRecord> Audit::lastApplyKindPlan(ApplyEngine &engine, const QString &sessionId)
{
    try {
        const std::vector<PlanRecord> plans = engine.plans(sessionId);
        for (auto it = plans.rbegin(); it != plans.rend(); ++it) {
            if (it->kind == PlanRecord::Kind::Apply)
                return *it;
        }
    } catch (const std::exception &) {
        // No plan to act on: the operation then does nothing.
    }
    return std::nullopt;
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::undoLastApply()
{
    return undoApplyOf(std::nullopt);
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::undoApplied(const QString &planId)
{
    return undoApplyOf(planId);
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::undoApplyOf(std::optional<QString> planId)
{
    using Report = ApplyEngine::ExecutionReport;
    assertGuiThread();
    const std::weak_ptr<Audit> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    // The plan is picked on the runner, from the plans as they are when the undo begins: a coordinator made just
    // for this undo (a closed space's) has not read its stack yet, and nothing is read on the GUI thread.
    // Tasks are named before they are awaited: GCC 12 destroys a temporary inside `co_await` twice.
    // The plan the runner picked; read once the run ended.
    const auto undone = std::make_shared<QString>();
    QCoro::Task<std::shared_ptr<const EngineRun>> running =
        runOnApplyRunner([sessionId = m_space.sessionId(), db = m_space.db()->path(), planId, now,
                          undone](ApplyEngine &engine) {
            // Held before the plan is picked: another program's run may be taking it back meanwhile.
            const SpaceApplyLock::Hold held(db, sessionId);
            const std::vector<PlanRecord> stack = engine.undoableApplyStack(sessionId);
            // A plan asked for by name is undone only while it is still one that can be.
            const auto target = planId ? std::find_if(stack.cbegin(), stack.cend(),
                                                      [&](const PlanRecord &plan) { return plan.id == *planId; })
                                       : (stack.empty() ? stack.cend() : std::prev(stack.cend()));
            if (target == stack.cend())
                return Report{}; // nothing to undo: no plan named
            *undone = target->id;
            return undoOrRetryUndo(engine, target->id, now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run || (run->report && run->report->planId.isEmpty()))
        co_return std::nullopt;
    std::optional<Report> report = run->report;
    if (report) {
        self->adoptLandedTimelineOf(*run);
        // The notice of that plan's move, copy or trash no longer has anything to take back.
        if (self->m_lastFileMoveOutcome && self->m_lastFileMoveOutcome->planId == *undone)
            self->setLastFileMoveOutcome(std::nullopt);
        // The space the undo took back is an active one again, archived before or not: its status is written on a
        // worker.
        QCoro::Task<bool> reactivating = self->m_host.reactivateSpace();
        self.reset();
        const bool reactivated = co_await reactivating;
        self = weak.lock();
        if (!self)
            co_return std::nullopt;
        if (!reactivated)
            report.reset();
    }
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    self.reset();
    co_await published;
    co_return report;
}

namespace {

ApplyEngine::ExecutionReport auditRetry(ApplyEngine &engine, const QString &planId, const QDateTime &now)
{
    return engine.retryFailed(planId, 0, now);
}

ApplyEngine::ExecutionReport auditRollback(ApplyEngine &engine, const QString &planId, const QDateTime &now)
{
    return engine.rollback(planId, now);
}

} // namespace

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::retryFailed()
{
    return runOnApplyKindPlan(std::nullopt, auditRetry);
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::rollback()
{
    return runOnApplyKindPlan(std::nullopt, auditRollback);
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::retryPlan(const QString &planId)
{
    return runOnApplyKindPlan(planId, auditRetry);
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::rollbackPlan(const QString &planId)
{
    return runOnApplyKindPlan(planId, auditRollback);
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::runOnApplyKindPlan(
    std::optional<QString> planId,
    std::function<ApplyEngine::ExecutionReport(ApplyEngine &, const QString &planId, const QDateTime &now)> operation)
{
    using Report = ApplyEngine::ExecutionReport;
    assertGuiThread();
    const std::weak_ptr<Audit> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    // The plan is picked on the runner from the plans as they are then: nothing is read on the GUI thread.
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runOnApplyRunner(
        [sessionId = m_space.sessionId(), db = m_space.db()->path(), planId, now,
         operation = std::move(operation)](ApplyEngine &engine) {
            const SpaceApplyLock::Hold held(db, sessionId);
            // A plan named by the caller is acted on only when it is one of this space's applied plans; the engine
            // then refuses one not in the status it needs.
            const std::optional<PlanRecord> plan =
                planId ? applyKindPlanOf(engine, sessionId, *planId) : lastApplyKindPlan(engine, sessionId);
            if (!plan)
                return Report{}; // no plan to act on: no plan named
            return operation(engine, plan->id, now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run || (run->report && run->report->planId.isEmpty()))
        co_return std::nullopt;
    self->adoptLandedTimelineOf(*run);
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    self.reset();
    co_await published;
    co_return run->report;
}

// Undo across the canvas and the plans ---------------------------------------------------------------------------

std::optional<Audit::PlanUndo> Audit::planForUndo() const
{
    assertGuiThread();
    if (m_undoableApplyStack.empty())
        return std::nullopt;
    const PlanRecord &newest = m_undoableApplyStack.back();
    const qint64 cursor = m_history.requestedHistoryCursor();
    const CanvasUndoEntryList &steps = m_history.canvasUndoStack();
    if (cursor >= 1 && cursor <= steps.size()) {
        // A plan that last ran before the space opened, or before the canvas step Undo would restore, is older
        // than that step.
        const auto ran = m_landedAfterCanvasStep.constFind(newest.id);
        if (ran == m_landedAfterCanvasStep.cend() || *ran < steps[cursor - 1].id)
            return std::nullopt;
    }
    // The row of the plan's last run names it.
    for (auto it = m_landedTimeline.crbegin(); it != m_landedTimeline.crend(); ++it) {
        if (it->planId == newest.id)
            return PlanUndo{newest.id, it->label};
    }
    return PlanUndo{newest.id, OperationHistoryLocalization::label(LandedTimelineStep::Kind::Apply)};
}

bool Audit::canUndoPlanNow() const
{
    assertGuiThread();
    return m_gate.orderChangeAvailability().isAvailable() && !m_applyResultSummary && mayRunEngine();
}

void Audit::reportFileMoveOutcome(const FileMoveOutcome &outcome)
{
    assertGuiThread();
    setLastFileMoveOutcome(outcome);
}

QCoro::Task<void> Audit::revertLastFileMove()
{
    using Report = ApplyEngine::ExecutionReport;
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_applyResultSummary || !m_lastFileMoveOutcome)
        co_return;
    const FileMoveOutcome outcome = *m_lastFileMoveOutcome;
    const bool viaRollback = outcome.operation == FileMoveOutcome::Operation::Copy
        || (outcome.operation == FileMoveOutcome::Operation::Trash && outcome.failed >= 1);
    const std::weak_ptr<Audit> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    QCoro::Task<std::shared_ptr<const EngineRun>> running =
        runOnApplyRunner([planId = outcome.planId, viaRollback, now, db = m_space.db()->path(),
                          sessionId = m_space.sessionId()](ApplyEngine &engine) {
            const SpaceApplyLock::Hold held(db, sessionId);
            return viaRollback ? engine.rollback(planId, now) : undoOrRetryUndo(engine, planId, now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run)
        co_return;
    if (!run->report) {
        self->setLastFileMoveOutcome(std::nullopt);
        co_return;
    }
    const Report &report = *run->report;
    self->adoptLandedTimelineOf(*run);
    self->setLastRevertFailure(report.failed >= 1
                                   ? std::optional(RevertFailure{report.planId, report.failed, viaRollback})
                                   : std::nullopt);
    self->setLastFileMoveOutcome(std::nullopt);
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    self.reset();
    co_await published;
}

QCoro::Task<void> Audit::retryLastRevert()
{
    using Report = ApplyEngine::ExecutionReport;
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_applyResultSummary || !m_lastRevertFailure)
        co_return;
    const RevertFailure failure = *m_lastRevertFailure;
    const std::weak_ptr<Audit> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    QCoro::Task<std::shared_ptr<const EngineRun>> running =
        runOnApplyRunner([failure, now, db = m_space.db()->path(),
                          sessionId = m_space.sessionId()](ApplyEngine &engine) {
            const SpaceApplyLock::Hold held(db, sessionId);
            return failure.viaRollback ? engine.rollback(failure.planId, now)
                                       : engine.retryFailed(failure.planId, 0, now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run || !run->report)
        co_return;
    const Report &report = *run->report;
    self->adoptLandedTimelineOf(*run);
    self->setLastRevertFailure(report.failed >= 1
                                   ? std::optional(RevertFailure{report.planId, report.failed, failure.viaRollback})
                                   : std::nullopt);
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    self.reset();
    co_await published;
}

void Audit::clearLastRevertFailure()
{
    assertGuiThread();
    setLastRevertFailure(std::nullopt);
}

void Audit::clearLastFileMoveOutcome()
{
    assertGuiThread();
    setLastFileMoveOutcome(std::nullopt);
}

} // namespace zelvo
