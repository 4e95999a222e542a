// Applying a reviewed preflight and the result page: apply all or one group, retry, roll back and undo. Each engine
// run goes to the space's apply runner; the GUI thread only decides what enters the plan before and publishes what
// the plan's rows say after. Until the runner reports, the review counts as in flight, so nothing acts twice.

#include "kit/coordinator/audit/audit.h"

#include "kit/apply/apply_runner.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/runner_end.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/database/database_queue.h"
#include "kit/plan/apply_error_presentation.h"
#include "kit/store/session_store.h"
#include "kit/store/space_apply_lock.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

namespace zelvo {

using Report = ApplyEngine::ExecutionReport;

namespace {

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString localizedReason(const std::optional<QString> &stored, const QString &fallback)
{
    return ApplyErrorPresentation::localized(stored && !stored->isEmpty() ? *stored : fallback,
                                             ApplyErrorPresentation::Context::current());
}

const QString unknownReasonText = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::UnknownReason);

/// The engine refused the plan for its status (for a rollback: the plan was applied in full, and is undone instead).
bool isStatusRefusal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApplyEngine::EngineError &engineError) {
        return engineError.errorCase() == ApplyEngine::EngineError::Case::PlanNotInExpectedStatus;
    } catch (const std::exception &) {
        // Any other error is shown as it is; it was logged where it was thrown.
    } catch (...) {
        logCoordinatorError(std::current_exception());
    }
    return false;
}

} // namespace

// Running the engine --------------------------------------------------------------------------------------------------

Report Audit::undoOrRetryUndo(ApplyEngine &engine, const QString &planId, const QDateTime &now)
{
    try {
        return engine.undo(planId, now);
    } catch (const ApplyEngine::EngineError &error) {
        // A second undo of the same plan would freeze another undo plan: the undo that stopped part-way is the one
        // to carry on.
        if (error.errorCase() != ApplyEngine::EngineError::Case::AlreadyUndone)
            throw;
        return engine.retryFailed(error.sessionId(), 0, now);
    }
}

QCoro::Task<std::shared_ptr<const Audit::EngineRun>>
Audit::runOnApplyRunner(std::function<Report(ApplyEngine &)> operation)
{
    assertGuiThread();
    auto run = std::make_shared<EngineRun>();
    ApplyRunner &runner = m_space.applyRunner();
    const bool started =
        runner.start([run, sessionId = m_space.sessionId(), operation = std::move(operation)](ApplyEngine &engine) {
            // The worker fills `run` and touches nothing of the controller.
            // The plans' statuses after the run, whatever it did: the undo button reads them.
            const auto readPlans = [&] {
                try {
                    run->plans = engine.plans(sessionId);
                } catch (...) {
                    logCoordinatorError(std::current_exception());
                }
                run->undoable = readUndoableApplyStack(engine, sessionId);
            };
            try {
                run->report = operation(engine);
            } catch (...) {
                logCoordinatorError(std::current_exception());
                run->error = std::current_exception();
                readPlans();
                return Report{};
            }
            readPlans();
            try {
                run->landed = engine.landedTimeline(sessionId);
            } catch (...) {
                logCoordinatorError(std::current_exception());
            }
            // The result page and the landed destinations read the items here, once, off the GUI thread.
            try {
                run->items = engine.items(run->report->planId);
            } catch (...) {
                logCoordinatorError(std::current_exception());
            }
            return *run->report;
        });
    if (!started)
        co_return std::shared_ptr<const EngineRun>();
    const std::weak_ptr<Audit> weak = m_self;
    run->ended = co_await runnerFinished(runner);
    if (!run->ended)
        co_return std::shared_ptr<const EngineRun>();
    // Every plan run, the history's included, may change whether the last apply can be undone.
    if (const std::shared_ptr<Audit> self = weak.lock()) {
        self->adoptPlanStatuses(run->plans);
        self->adoptUndoableApplyStack(run->undoable);
    }
    co_return run;
}

std::optional<std::vector<PlanRecord>> Audit::readUndoableApplyStack(ApplyEngine &engine, const QString &sessionId)
{
    try {
        // The audit log says which plan each undo took back, which need not be the newest one.
        return engine.undoableApplyStack(sessionId);
    } catch (...) {
        logCoordinatorError(std::current_exception());
        return std::nullopt;
    }
}

void Audit::adoptUndoableApplyStack(const std::optional<std::vector<PlanRecord>> &stack)
{
    assertGuiThread();
    ++m_undoableStackAdoptions;
    if (stack)
        setUndoableApplyStack(*stack);
}

void Audit::readAppliedPlans()
{
    assertGuiThread();
    struct Read
    {
        std::optional<std::vector<LandedTimelineStep>> landed;
        std::optional<std::vector<PlanRecord>> undoable;
    };
    const quint64 adoptions = m_undoableStackAdoptions;
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [db = m_space.db(), sessionId = m_space.sessionId()] {
            // An engine of its own: the space's engine works on the runner only.
            ApplyEngine engine(db, std::make_shared<SafeFileOperations>());
            Read read;
            try {
                read.landed = engine.landedTimeline(sessionId);
            } catch (...) {
                logCoordinatorError(std::current_exception());
            }
            read.undoable = readUndoableApplyStack(engine, sessionId);
            return read;
        },
        [weak = m_self, adoptions](const Read &read) {
            const std::shared_ptr<Audit> self = weak.lock();
            // A plan run that reported meanwhile read after this read began: what it read stands.
            if (!self || self->m_undoableStackAdoptions != adoptions)
                return;
            if (read.landed)
                self->adoptOpeningLandedTimeline(*read.landed);
            if (read.undoable)
                self->setUndoableApplyStack(*read.undoable);
        });
}

bool Audit::mayRunEngine() const
{
    return !m_auditRunInFlight && !m_space.applyRunner().isRunning();
}

QCoro::Task<std::shared_ptr<const Audit::EngineRun>>
Audit::runAuditOperation(std::function<Report(ApplyEngine &)> operation, StatusRefusal refusal)
{
    setAuditRunInFlight(true);
    const std::weak_ptr<Audit> weak = m_self;
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runOnApplyRunner(std::move(operation));
    std::shared_ptr<const EngineRun> run = co_await running;
    const std::shared_ptr<Audit> self = weak.lock();
    if (!self)
        co_return std::shared_ptr<const EngineRun>();
    self->setAuditRunInFlight(false);
    if (run && run->landed)
        self->adoptLandedTimeline(*run->landed);
    if (run && run->error && (refusal == StatusRefusal::Shown || !isStatusRefusal(run->error)))
        self->setAuditError(ReportedError::from(run->error));
    co_return run;
}

// Applying the reviewed draft ----------------------------------------------------------------------------------------

QSet<QString> Audit::scopeWithDirectChildren(const QSet<QString> &groupIds) const
{
    QSet<QString> scope = groupIds;
    for (auto it = m_preflightGroupParents.cbegin(); it != m_preflightGroupParents.cend(); ++it) {
        if (groupIds.contains(it.value()))
            scope.insert(it.key());
    }
    return scope;
}

bool Audit::selectedScopeHasExecutableItems(const QString &groupId) const
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_preflightLoading || !m_preflightDraft)
        return false;
    const QSet<QString> scope = scopeWithDirectChildren({groupId});
    return std::any_of(m_preflightDraft->items.cbegin(), m_preflightDraft->items.cend(),
                       [&](const PlanBuilder::DraftItem &item) {
                           return !item.blocked() && scope.contains(m_preflightRefGroups.value(item.fileRefId));
                       });
}

void Audit::finishEmptyApply(int base, bool direct)
{
    setApplyResultSummary(ApplyResultSummary{0, 0, base});
    setApplyCompletions({});
    setLastAuditPlanId(std::nullopt);
    setLastAuditPlanApplied(false);
    setAuditNonPlanNotExecuted(base);
    setPreflightDraft(std::nullopt);
    setLastAuditWasDirectoryMove(direct);
    setPendingFlowMove(std::nullopt);
    setPendingDirectoryMove(std::nullopt);
}

std::vector<PlanItemRecord> Audit::readItems(ApplyEngine &engine, const QString &planId)
{
    try {
        return engine.items(planId);
    } catch (...) {
        logCaught();
        return {};
    }
}

Report Audit::whileApplying(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                            std::optional<CanonicalLanguage> anchor, const std::function<Report(SessionStore &)> &run)
{
    SessionStore store(db);
    if (anchor)
        store.resolveLanguageAnchor(*anchor);
    // A space another run holds applying refuses here, and stays so.
    store.beginApplying(sessionId);
    const auto endApplying = [&] {
        try {
            store.endApplying(sessionId);
        } catch (...) {
            logCaught();
        }
    };
    Report report;
    try {
        report = run(store);
    } catch (...) {
        endApplying();
        throw;
    }
    endApplying();
    return report;
}

QCoro::Task<std::optional<Report>> Audit::applyPreflight(std::optional<QSet<QString>> selectedGroupIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_preflightLoading || !m_preflightDraft
        || !mayRunEngine())
        co_return std::nullopt;
    const bool direct = isDirectMoveReview();
    if (direct)
        selectedGroupIds.reset();
    const PlanBuilder::Draft &reviewed = *m_preflightDraft;
    std::vector<PlanBuilder::DraftItem> kept;
    for (const PlanBuilder::DraftItem &item : reviewed.items) {
        if (!item.blocked())
            kept.push_back(item);
    }
    int base = preflightSkippedCount();
    if (selectedGroupIds) {
        const QSet<QString> scope = scopeWithDirectChildren(*selectedGroupIds);
        const auto outside = std::remove_if(kept.begin(), kept.end(), [&](const PlanBuilder::DraftItem &item) {
            return !scope.contains(m_preflightRefGroups.value(item.fileRefId));
        });
        base += int(std::distance(outside, kept.end()));
        kept.erase(outside, kept.end());
    }
    if (kept.empty()) {
        finishEmptyApply(base, direct);
        co_return std::nullopt;
    }
    PlanBuilder::Draft plan;
    plan.items = std::move(kept);
    plan.droppedRefIds = reviewed.droppedRefIds;
    plan.ungroupedCount = reviewed.ungroupedCount;
    // What the run proves about destinations is judged against the review as it was started: a directory move's
    // group takes its folder afterwards, a selection move proves nothing, a group review stores the default folders
    // its files landed in.
    const std::optional<DirectoryMoveRequest> directoryMove = m_pendingDirectoryMove;
    const bool storesLandedDefaults = !directoryMove && !m_selectionMove.has_value();
    const QHash<QString, QString> refGroups = m_preflightRefGroups;
    const QHash<QString, QString> dests = m_preflightDefaultDests;
    const std::optional<CanonicalLanguage> anchor = adoptsGeneratedGroupNames(plan.items)
        ? std::optional<CanonicalLanguage>(interfaceAnchor())
        : std::nullopt;
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QString sessionId = m_space.sessionId();
    const QDateTime now = m_space.services().clock->now();
    const std::weak_ptr<Audit> weak = m_self;
    // Filled on the runner: whether the space entered its applying status (so the engine may have moved files),
    // and the default folders stored for the groups whose files landed in them.
    const auto engineStarted = std::make_shared<bool>(false);
    const auto storedDests = std::make_shared<QHash<QString, QString>>();
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runAuditOperation(
        [plan, db, sessionId, anchor, now, base, storesLandedDefaults, refGroups, dests, engineStarted,
         storedDests, directoryMove](ApplyEngine &engine) {
            return whileApplying(db, sessionId, anchor, [&](SessionStore &store) {
                *engineStarted = true;
                const PlanRecord frozen = engine.freeze(plan, sessionId, PlanRecord::Kind::Apply, now);
                const Report report = engine.execute(frozen.id, std::nullopt, base, now);
                if (storesLandedDefaults)
                    *storedDests = storeLandedDefaultDests(store, sessionId, readItems(engine, report.planId),
                                                           refGroups, dests);
                // A group's files sent to one folder make that folder the group's own, as a fact of the run.
                if (directoryMove && directoryMove->groupId
                    && storeGroupDestFact(store, sessionId, *directoryMove->groupId, directoryMove->directory))
                    storedDests->insert(*directoryMove->groupId, directoryMove->directory);
                return report;
            });
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self)
        co_return std::nullopt;
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    if (!run || !run->report) {
        // The engine may have moved some files before it stopped: the review is built again from the disk.
        if (run && *engineStarted) {
            // The new build keeps the error shown.
            const OptReportedError error = self->m_auditError;
            self->rebuildPreflight();
            self->setAuditError(error);
        }
        self.reset();
        co_await published;
        co_return std::nullopt;
    }
    const Report report = *run->report;
    self->setApplyResultSummary(ApplyResultSummary{report.done, report.failed, report.pending + base});
    self->setLastAuditPlanId(report.planId);
    self->adoptPlanStatuses(run->plans);
    self->setAuditNonPlanNotExecuted(base);
    self->refreshApplyDetails(run->items);
    self->setPreflightDraft(std::nullopt);
    self->setLastAuditWasDirectoryMove(direct);
    self->setPendingFlowMove(std::nullopt);
    self->setPendingDirectoryMove(std::nullopt);
    self->adoptStoredDefaultDests(*storedDests);
    self.reset();
    co_await published;
    co_return report;
}

void Audit::refreshApplyDetails(const std::optional<std::vector<PlanItemRecord>> &items)
{
    // Unread items give empty lists.
    ApplyFailureList failures;
    ApplyCompletionList completions;
    for (const PlanItemRecord &item : items.value_or(std::vector<PlanItemRecord>())) {
        if (item.status == PlanItemRecord::Status::Failed)
            failures.append({item.id, lastComponent(item.fromPath), localizedReason(item.error, unknownReasonText)});
        else if (item.status == PlanItemRecord::Status::Done)
            completions.append({item.id, lastComponent(item.toPath), item.fromPath, item.toPath});
    }
    setApplyFailures(failures);
    setApplyCompletions(completions);
}

// The result page ----------------------------------------------------------------------------------------------------

bool Audit::canUndoAudit() const
{
    assertGuiThread();
    return m_lastAuditPlanId && m_lastAuditPlanApplied;
}

void Audit::adoptPlanStatuses(const std::optional<std::vector<PlanRecord>> &plans)
{
    assertGuiThread();
    // Unread plans: nothing to undo.
    bool applied = false;
    if (m_lastAuditPlanId && plans) {
        applied = std::any_of(plans->cbegin(), plans->cend(), [&](const PlanRecord &plan) {
            return plan.id == *m_lastAuditPlanId && plan.status == PlanRecord::Status::Applied;
        });
    }
    setLastAuditPlanApplied(applied);
}

QCoro::Task<void> Audit::retryAuditFailed()
{
    assertGuiThread();
    if (!m_lastAuditPlanId || !mayRunEngine())
        co_return;
    const QString planId = *m_lastAuditPlanId;
    const qint64 base = m_auditNonPlanNotExecuted;
    const QDateTime now = m_space.services().clock->now();
    const std::weak_ptr<Audit> weak = m_self;
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runAuditOperation(
        [planId, base, now, db = m_space.db()->path(), sessionId = m_space.sessionId()](ApplyEngine &engine) {
            const SpaceApplyLock::Hold held(db, sessionId);
            return engine.retryFailed(planId, int(base), now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run)
        co_return;
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    if (run->report) {
        const Report &report = *run->report;
        self->setApplyResultSummary(
            ApplyResultSummary{report.done, report.failed, int(report.pending + self->m_auditNonPlanNotExecuted)});
        self->refreshApplyDetails(run->items);
    }
    self.reset();
    co_await published;
}

QCoro::Task<void> Audit::rollbackAudit()
{
    assertGuiThread();
    if (!m_lastAuditPlanId || !mayRunEngine())
        co_return;
    const QString planId = *m_lastAuditPlanId;
    const QDateTime now = m_space.services().clock->now();
    const std::weak_ptr<Audit> weak = m_self;
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runAuditOperation(
        [planId, now, db = m_space.db()->path(), sessionId = m_space.sessionId()](ApplyEngine &engine) {
            const SpaceApplyLock::Hold held(db, sessionId);
            return engine.rollback(planId, now);
        },
        // A plan applied in full (a retry elsewhere may have completed it) is not rolled back but undone: the
        // refusal is logged, and the page stays as it was with every file where the plan put it.
        StatusRefusal::LoggedOnly);
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run)
        co_return;
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    if (run->report)
        self->showRollbackOutcome(*run->report, run->items);
    self.reset();
    co_await published;
}

void Audit::showRollbackOutcome(const Report &report, const std::optional<std::vector<PlanItemRecord>> &read)
{
    if (report.failed < 1) {
        closeAuditDock();
        return;
    }
    setRollbackFailedCount(report.failed);
    // Unread items: no file is named.
    const std::vector<PlanItemRecord> items = read.value_or(std::vector<PlanItemRecord>());
    const QString revertFailed = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::RevertFailed);
    ApplyFailureList failures;
    for (const PlanItemRecord &item : items) {
        // The file stayed where the plan put it.
        if (item.status == PlanItemRecord::Status::Done && item.error && item.error->startsWith(revertFailed))
            failures.append({item.id, lastComponent(item.toPath), localizedReason(item.error, unknownReasonText)});
    }
    setApplyFailures(failures);
    setApplyCompletions({});
}

QCoro::Task<std::optional<Report>> Audit::undoAudit()
{
    assertGuiThread();
    QCoro::Task<UndoRun> undoing = runUndo();
    co_return (co_await undoing).first;
}

QCoro::Task<Audit::UndoRun> Audit::runUndo()
{
    if (!m_lastAuditPlanId || !mayRunEngine())
        co_return UndoRun();
    const QString planId = *m_lastAuditPlanId;
    const QDateTime now = m_space.services().clock->now();
    const std::weak_ptr<Audit> weak = m_self;
    QCoro::Task<std::shared_ptr<const EngineRun>> running = runAuditOperation(
        [planId, now, db = m_space.db()->path(), sessionId = m_space.sessionId()](ApplyEngine &engine) {
            const SpaceApplyLock::Hold held(db, sessionId);
            return undoOrRetryUndo(engine, planId, now);
        });
    const std::shared_ptr<const EngineRun> run = co_await running;
    std::shared_ptr<Audit> self = weak.lock();
    if (!self || !run)
        co_return UndoRun();
    std::optional<Report> report = run->report;
    // The space the undo took back is an active one again, archived before or not.
    if (report) {
        QCoro::Task<bool> reactivating = self->m_host.reactivateSpace();
        self.reset();
        const bool reactivated = co_await reactivating;
        self = weak.lock();
        if (!self)
            co_return UndoRun();
        if (!reactivated)
            report.reset();
    }
    QFuture<void> published = self->m_host.reloadAfterFilesChanged();
    self.reset();
    co_await published;
    co_return UndoRun(report, run->items);
}

QCoro::Task<void> Audit::undoAuditFromResult()
{
    assertGuiThread();
    const std::weak_ptr<Audit> weak = m_self;
    QCoro::Task<UndoRun> undoing = runUndo();
    const UndoRun undone = co_await undoing;
    const std::shared_ptr<Audit> self = weak.lock();
    if (!self || !undone.first)
        co_return;
    self->showUndoOutcome(*undone.first, undone.second);
}

void Audit::showUndoOutcome(const Report &report, const std::optional<std::vector<PlanItemRecord>> &read)
{
    if (report.failed == 0 && report.pending == 0) {
        closeAuditDock();
        return;
    }
    setUndoFailedCount(report.failed + report.pending);
    // Unread items: no file is named.
    const std::vector<PlanItemRecord> items = read.value_or(std::vector<PlanItemRecord>());
    const QString notRun = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::PrecedingFailure);
    ApplyFailureList failures;
    for (const PlanItemRecord &item : items) {
        if (item.status == PlanItemRecord::Status::Pending || item.status == PlanItemRecord::Status::Failed)
            failures.append({item.id, lastComponent(item.fromPath), localizedReason(item.error, notRun)});
    }
    setApplyFailures(failures);
    setApplyCompletions({});
}

} // namespace zelvo
