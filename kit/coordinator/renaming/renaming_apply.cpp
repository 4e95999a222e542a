// Accepting a rename proposal: its entries are resolved against the space's references and the disk, frozen as one
// rename plan and run, all on the space's apply runner, while the space is applying. The GUI thread only decides
// what the proposal becomes after the run.

#include "kit/coordinator/renaming/renaming.h"

#include "kit/apply/apply_runner.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/runner_end.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/renaming/rename_resolution.h"
#include "kit/skills/rename_resolver.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

QString renameAnchorUnwritableHint()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "空间数据暂时无法写入，命令已取消，请稍后重试"));
}

QString renameApplyStoppedHint()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "重命名没有完成，未改名的文件留在提案里，可重试或取消"));
}

} // namespace

struct Renaming::ApplyRun
{
    // What the run starts from.
    QList<RenameProposal::RenameEntry> entries;
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    CanonicalLanguage interfaceAnchor = CanonicalLanguage::ZhHans;
    QDateTime now;

    // What it did.
    bool ended = false;
    /// No entry would change a file: nothing was frozen.
    bool nothingToChange = false;
    /// The content-language anchor could not be stored: nothing was frozen.
    bool anchorUnwritable = false;
    /// The files the plan would rename.
    qsizetype draftItemCount = 0;
    /// The error that stopped the plan: entering or leaving applying, freezing or running it.
    std::exception_ptr error;
    std::optional<ApplyEngine::ExecutionReport> report;
    /// The frozen plan's items after the run; none when nothing was frozen or the read failed (logged).
    std::optional<std::vector<PlanItemRecord>> items;
    std::optional<std::vector<LandedTimelineStep>> landed;
    std::optional<std::vector<PlanRecord>> undoable;
};

QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> Renaming::acceptRenameProposal()
{
    assertGuiThread();
    using Report = ApplyEngine::ExecutionReport;
    ApplyRunner &runner = m_space.applyRunner();
    if (!m_gate.orderChangeAvailability().isAvailable() || !m_renameProposal || m_renameApplyInFlight
        || runner.isRunning())
        co_return std::nullopt;
    setRenameApplyFailedCount(0);
    auto run = std::make_shared<ApplyRun>();
    run->entries = m_renameProposal->entries;
    run->db = m_space.db();
    run->sessionId = m_space.sessionId();
    run->interfaceAnchor = interfaceLanguageAnchor();
    run->now = m_space.services().clock->now();
    // The worker fills `run` and touches nothing of the part.
    if (!runner.start([run](ApplyEngine &engine) {
            applyOnRunner(engine, *run);
            return run->report.value_or(Report{});
        }))
        co_return std::nullopt;
    setRenameApplyInFlight(true);
    const std::weak_ptr<Renaming> weak = m_self;
    run->ended = co_await runnerFinished(runner);
    std::shared_ptr<Renaming> self = weak.lock();
    if (!self || !run->ended)
        co_return std::nullopt;
    if (run->nothingToChange) {
        self->setRenameApplyInFlight(false);
        self->assignRenameProposal(std::nullopt);
        co_return std::nullopt;
    }
    if (run->anchorUnwritable) {
        self->setRenameApplyInFlight(false);
        self->m_host.showCanvasHint(renameAnchorUnwritableHint());
        co_return std::nullopt;
    }
    QFuture<void> reloaded = self->m_host.adoptRenamePlanRun(run->landed, run->undoable);
    self.reset();
    co_await reloaded;
    self = weak.lock();
    if (!self)
        co_return std::nullopt;
    self->setRenameApplyInFlight(false);
    // A proposal cancelled while its plan ran stays cancelled.
    if (!self->m_renameProposal)
        co_return run->error ? std::optional<Report>() : run->report;
    if (run->error) {
        // Renames that did not happen must not look done: the proposal keeps what is left to rename, all of it when
        // no plan was frozen.
        const RenameProposal left = run->items ? self->unrenamedPart(*run) : *self->m_renameProposal;
        if (left.entries.isEmpty()) {
            self->assignRenameProposal(std::nullopt);
            co_return std::nullopt;
        }
        self->assignRenameProposal(left);
        self->setRenameApplyFailedCount(run->items ? left.entries.size() : run->draftItemCount);
        self->m_host.showCanvasHint(renameApplyStoppedHint());
        co_return std::nullopt;
    }
    if (run->report->finalStatus == PlanRecord::Status::Applied) {
        self->assignRenameProposal(std::nullopt);
        co_return run->report;
    }
    // Accepting again retries the files that failed or were not reached.
    if (const RenameProposal left = self->unrenamedPart(*run); !left.entries.isEmpty())
        self->assignRenameProposal(left);
    self->setRenameApplyFailedCount(run->report->failed);
    co_return run->report;
}

void Renaming::applyOnRunner(ApplyEngine &engine, ApplyRun &run)
{
    SessionStore store(run.db);
    std::vector<FileRefRecord> refs;
    try {
        refs = store.refsForCards(run.sessionId);
    } catch (...) {
        logCaught(); // no reference is usable: nothing would change
    }
    // Resolved as the proposal view shows it: the plan renames to the final names shown.
    const QList<RenameProposal::RenameEntry> entries = RenameResolution::withCurrentNames(run.entries, refs);
    const PlanBuilder::Draft draft = RenameResolver::resolve(entries, refs, PlanBuilder::FSProbe::live()).draft;
    run.draftItemCount = qsizetype(draft.items.size());
    if (draft.items.empty()) {
        run.nothingToChange = true;
        return;
    }
    try {
        store.resolveLanguageAnchor(run.interfaceAnchor);
    } catch (...) {
        logCaught();
        run.anchorUnwritable = true;
        return;
    }
    bool applying = false;
    std::optional<QString> planId;
    try {
        store.beginApplying(run.sessionId);
        applying = true;
        planId = engine.freeze(draft, run.sessionId, PlanRecord::Kind::Apply, run.now).id;
        run.report = engine.execute(*planId, std::nullopt, 0, run.now);
    } catch (...) {
        logCaught();
        run.error = std::current_exception();
    }
    try {
        run.landed = engine.landedTimeline(run.sessionId);
    } catch (...) {
        logCaught(); // the apply goes on without the landed history
    }
    if (applying && !run.error) {
        try {
            store.endApplying(run.sessionId);
            applying = false;
        } catch (...) {
            logCaught();
            run.error = std::current_exception();
        }
    }
    // A space this run put into applying never stays so; one another run holds applying (why this one could not
    // begin) is left to it.
    if (applying) {
        try {
            store.endApplying(run.sessionId);
        } catch (...) {
            logCaught();
        }
    }
    if (planId) {
        try {
            run.items = engine.items(*planId);
        } catch (...) {
            logCaught();
        }
    }
    try {
        run.undoable = engine.undoableApplyStack(run.sessionId);
    } catch (...) {
        logCaught();
    }
}

RenameProposal Renaming::unrenamedPart(const ApplyRun &run) const
{
    QSet<QString> left;
    for (const PlanItemRecord &item : run.items.value_or(std::vector<PlanItemRecord>())) {
        if (item.status == PlanItemRecord::Status::Pending || item.status == PlanItemRecord::Status::Failed)
            left.insert(item.fileRefId);
    }
    RenameProposal part;
    for (const RenameProposal::RenameEntry &entry : m_renameProposal->entries) {
        if (left.contains(entry.fileRefId))
            part.entries.append(entry);
    }
    return part;
}

} // namespace zelvo
