// Taking applied plans back: undo, retry and rollback of the space's plans, and the revert of the last file move
// that the session window's notices offer. The apply engine does the file work, on the coordinator's apply runner,
// and records its own plans; the GUI thread only picks the plan before and publishes the outcome after.

#include "kit/coordinator/audit/audit.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/plan_record.h"
#include "kit/history/landed_timeline_step.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

namespace zelvo {

void Audit::adoptLandedTimelineOf(const EngineRun &run)
{
    assertGuiThread();
    if (run.landed)
        adoptLandedTimeline(*run.landed);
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
    using Report = ApplyEngine::ExecutionReport;
    assertGuiThread();
    const std::weak_ptr<Audit> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    // The plan is picked on the runner, from the plans as they are when the undo begins: a coordinator made just
    // for this undo (a closed space's) has not read its stack yet, and nothing is read on the GUI thread.
    // Tasks are named before they are awaited: GCC 12 destroys a temporary inside `co_await` twice.
    QCoro::Task<std::shared_ptr<const EngineRun>> running =
        runOnApplyRunner([sessionId = m_space.sessionId(), now](ApplyEngine &engine) {
            const std::vector<PlanRecord> stack = engine.undoableApplyStack(sessionId);
            if (stack.empty())
                return Report{}; // nothing to undo: no plan named
            return undoOrRetryUndo(engine, stack.back().id, now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run || (run->report && run->report->planId.isEmpty()))
        co_return std::nullopt;
    std::optional<Report> report = run->report;
    if (report) {
        self->adoptLandedTimelineOf(*run);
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

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::retryFailed()
{
    return runOnNewestApplyKindPlan([](ApplyEngine &engine, const QString &planId, const QDateTime &now) {
        return engine.retryFailed(planId, 0, now);
    });
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::rollback()
{
    return runOnNewestApplyKindPlan([](ApplyEngine &engine, const QString &planId, const QDateTime &now) {
        return engine.rollback(planId, now);
    });
}

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Audit::runOnNewestApplyKindPlan(
    std::function<ApplyEngine::ExecutionReport(ApplyEngine &, const QString &planId, const QDateTime &now)> operation)
{
    using Report = ApplyEngine::ExecutionReport;
    assertGuiThread();
    const std::weak_ptr<Audit> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    // The plan is picked on the runner from the plans as they are then: nothing is read on the GUI thread.
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runOnApplyRunner(
        [sessionId = m_space.sessionId(), now, operation = std::move(operation)](ApplyEngine &engine) {
            const std::optional<PlanRecord> plan = lastApplyKindPlan(engine, sessionId);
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
        runOnApplyRunner([planId = outcome.planId, viaRollback, now](ApplyEngine &engine) {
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
        runOnApplyRunner([failure, now](ApplyEngine &engine) {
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
