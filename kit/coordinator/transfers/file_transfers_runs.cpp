// Trashing and exporting on the apply runner. The worker reads the cards, builds the draft against the disk, brackets
// the run with the space's applying status, freezes and executes the plan and reads the landed timeline; the GUI
// thread only publishes what the run left: the snapshot (whenever the engine ran, files may have moved), the outcome,
// and a failure for the notices.

#include "kit/coordinator/transfers/file_transfers.h"

#include "kit/base/canonical_language.h"
#include "kit/apply/apply_engine.h"
#include "kit/apply/apply_runner.h"
#include "kit/base/clock.h"
#include "kit/base/error.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/runner_end.h"
#include "kit/coordinator/core/reported_error.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/plan_record.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFuture>
#include <QRegularExpression>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace zelvo {

/// Filled on the runner's thread; the GUI thread reads it only once `ended` is set, which happens there when the
/// runner reports the end.
struct FileTransfers::Run
{
    bool ended = false;
    /// There was nothing to do: no matching cards, or an empty draft. Nothing was written.
    bool nothingToDo = false;
    /// This transfer put the space into its applying status (and has to end it).
    bool applyingBegun = false;
    /// A plan was frozen and handed to the engine: files may have changed, whatever happened next.
    bool engineRan = false;
    /// None when the transfer stopped with an error.
    std::optional<Report> report;
    /// The description of the error that stopped it.
    std::optional<QString> error;
    /// The space's landed timeline read after the engine ran; none when it did not run or the read failed.
    std::optional<std::vector<LandedTimelineStep>> landed;
    /// The space's undoable applied plans read after the transfer ended, failed or not; none when the read failed.
    std::optional<std::vector<PlanRecord>> undoable;
};

namespace {

using Report = FileTransfers::Report;

/// An export stopped before anything was built: some groups whose cards go out have no subfolder name.
class IncompleteSubdirNames final : public Error
{
public:
    explicit IncompleteSubdirNames(QStringList missingGroupIds)
        : Error(QStringLiteral("no subfolder name for the groups %1").arg(missingGroupIds.join(u", "))),
          m_missingGroupIds(std::move(missingGroupIds))
    {
    }
    const QStringList &missingGroupIds() const { return m_missingGroupIds; }

private:
    QStringList m_missingGroupIds;
};

constexpr const char *transferBusyText =
    QT_TRANSLATE_NOOP("Kit", "这个空间的另一项文件操作还在进行，请等它结束后再试");
constexpr const char *subdirNamesMissingText =
    QT_TRANSLATE_NOOP("Kit", "无法为导出的卡片确定子文件夹名称，未导出任何文件。");

/// What the user is told stopped a trash or an export.
QString transferStoppedMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const IncompleteSubdirNames &) {
        return KitLocalization::text(subdirNamesMissingText);
    } catch (...) {
        // Any other error: `userMessage` below picks its text (and notes one that is not a std::exception).
    }
    return ReportedError::userMessage(error);
}

/// A folder component made from an unnamed group's generated name ("未命名组", "Untitled Group", or either followed
/// by a space and a number, as repeated names are numbered).
bool adoptsGeneratedName(const QString &component)
{
    static const QRegularExpression numbered(QStringLiteral("^ [0-9]+$"));
    for (const CanonicalLanguage language : {CanonicalLanguage::ZhHans, CanonicalLanguage::English}) {
        const QString name = GeneratedName::unnamedGroup(language);
        if (component == name)
            return true;
        if (component.startsWith(name) && numbered.match(QStringView(component).mid(name.size())).hasMatch())
            return true;
    }
    return false;
}

/// Fixes the space's language anchor when a target folder uses a generated fallback name, so that later plans name
/// such folders in the same language. Throws the store's errors.
void anchorIfAdoptingGeneratedFallbackDirs(SessionStore &store, const std::vector<PlanBuilder::DraftItem> &items)
{
    for (const PlanBuilder::DraftItem &item : items) {
        const QString folder = item.toPath.left(std::max<qsizetype>(0, item.toPath.lastIndexOf(u'/')));
        const QStringList components = folder.split(u'/');
        if (std::any_of(components.cbegin(), components.cend(), adoptsGeneratedName)) {
            const bool english = KitLocalization::currentLocalization() == QLatin1String("en");
            store.resolveLanguageAnchor(english ? CanonicalLanguage::English : CanonicalLanguage::ZhHans);
            return;
        }
    }
}

/// Freezes the draft and runs it inside the space's applying status, which ends on every path that began it.
Report freezeAndExecute(ApplyEngine &engine, SessionStore &store, FileTransfers::Run &run,
                        const PlanBuilder::Draft &draft, const QString &sessionId, PlanRecord::Kind kind,
                        const QDateTime &now)
{
    store.beginApplying(sessionId);
    run.applyingBegun = true;
    const PlanRecord plan = engine.freeze(draft, sessionId, kind, now);
    run.engineRan = true;
    Report report = engine.execute(plan.id, std::nullopt, 0, now);
    try {
        run.landed = engine.landedTimeline(sessionId);
    } catch (...) {
        logCoordinatorError(std::current_exception());
    }
    run.applyingBegun = false;
    store.endApplying(sessionId);
    return report;
}

std::vector<CardRecord> cardsAmong(const std::vector<CardRecord> &cards, const std::optional<QSet<QString>> &ids)
{
    std::vector<CardRecord> kept;
    for (const CardRecord &card : cards) {
        if (!ids || ids->contains(card.id))
            kept.push_back(card);
    }
    return kept;
}

/// A read whose failure only makes the transfer do less.
template<typename Read>
auto readOrEmpty(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (...) {
        logCoordinatorError(std::current_exception());
        return {};
    }
}

} // namespace

void FileTransfers::publishBusy(TransferFailure::Operation operation)
{
    setTransferFailure(TransferFailure{operation, 0, KitLocalization::text(transferBusyText)});
}

QCoro::Task<std::shared_ptr<const FileTransfers::Run>> FileTransfers::runOnApplyRunner(TransferFailure::Operation operation,
                                                                                       Work work)
{
    assertGuiThread();
    auto run = std::make_shared<Run>();
    ApplyRunner &runner = m_space.applyRunner();
    const bool started = runner.start([run, work = std::move(work), db = m_space.db(),
                                       sessionId = m_space.sessionId()](ApplyEngine &engine) {
        // The worker fills `run` and touches nothing of the controller.
        try {
            run->report = work(engine, *run);
        } catch (...) {
            // The user reads a sentence in their language; the error's own description goes to the log.
            logCoordinatorError(std::current_exception());
            run->error = transferStoppedMessage(std::current_exception());
            // The space never stays applying, whatever step failed; but a space that another run holds applying
            // (the reason the transfer could not begin) stays so.
            if (run->applyingBegun) {
                try {
                    SessionStore(db).endApplying(sessionId);
                } catch (...) {
                    logCoordinatorError(std::current_exception());
                }
            }
        }
        // A trash is an applied plan that can be undone: the undo's availability is read here, off the GUI thread.
        try {
            run->undoable = engine.undoableApplyStack(sessionId);
        } catch (...) {
            logCoordinatorError(std::current_exception());
        }
        return run->report.value_or(Report{});
    });
    if (!started) {
        publishBusy(operation);
        co_return std::shared_ptr<const Run>();
    }
    setTransferRunning(true);
    const std::weak_ptr<FileTransfers> weak = m_self;
    run->ended = co_await runnerFinished(runner);
    const std::shared_ptr<FileTransfers> self = weak.lock();
    if (!self || !run->ended)
        co_return std::shared_ptr<const Run>();
    self->setTransferRunning(false);
    if (run->landed)
        self->m_host.adoptLandedTimeline(*run->landed);
    self->m_host.adoptUndoableApplyStack(run->undoable);
    co_return run;
}

void FileTransfers::publishFailure(TransferFailure::Operation operation, const Run &run)
{
    if (run.error)
        setTransferFailure(TransferFailure{operation, 0, run.error});
    // A trash's failed items reach the notices with its outcome.
    else if (operation == TransferFailure::Operation::Export && run.report && run.report->failed > 0)
        setTransferFailure(TransferFailure{operation, run.report->failed, std::nullopt});
}

QCoro::Task<std::optional<Report>> FileTransfers::trashFiles(QSet<QString> cardIds)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || cardIds.isEmpty() || m_host.hasApplyResult())
        co_return std::nullopt;
    if (m_transferRunning) {
        publishBusy(TransferFailure::Operation::Trash);
        co_return std::nullopt;
    }
    const std::weak_ptr<FileTransfers> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    Work work = [db = m_space.db(), sessionId = m_space.sessionId(), cardIds, now](ApplyEngine &engine, Run &run) {
        SessionStore store(db);
        const std::vector<CardRecord> cards = cardsAmong(store.cards(sessionId), cardIds);
        if (cards.empty()) {
            run.nothingToDo = true;
            return Report{};
        }
        const std::vector<FileRefRecord> refs = store.refsForCards(sessionId);
        const PlanBuilder::Draft draft = PlanBuilder::buildTrash(cards, refs, PlanBuilder::FSProbe::live());
        if (draft.items.empty()) {
            run.nothingToDo = true;
            return Report{};
        }
        return freezeAndExecute(engine, store, run, draft, sessionId, PlanRecord::Kind::Apply, now);
    };
    QCoro::Task<std::shared_ptr<const Run>> running =
        runOnApplyRunner(TransferFailure::Operation::Trash, std::move(work));
    const std::shared_ptr<const Run> run = co_await running;
    std::shared_ptr<FileTransfers> self = weak.lock();
    if (!self || !run || run->nothingToDo)
        co_return std::nullopt;
    self->publishFailure(TransferFailure::Operation::Trash, *run);
    if (!run->engineRan)
        co_return std::nullopt;
    // Files may have gone to the Trash even when the run stopped part-way: the canvas shows what is left.
    QFuture<void> published = self->m_publisher.reloadAfterFilesChanged();
    self.reset();
    co_await published;
    self = weak.lock();
    if (!self)
        co_return std::nullopt;
    self->m_host.keepSelectedCardsOnCanvas();
    if (!run->report) {
        self->m_host.invalidateOpenPreflightAfterDirectMutation();
        co_return std::nullopt;
    }
    const Report &report = *run->report;
    self->m_host.reportFileMoveOutcome(
        FileMoveOutcome{report.planId, report.done, FileMoveOutcome::Operation::Trash, report.failed});
    self->m_host.invalidateOpenPreflightAfterDirectMutation();
    self->m_host.scheduleRelationScan();
    co_return report;
}

QCoro::Task<std::optional<Report>> FileTransfers::exportSelection(std::optional<QSet<QString>> cardIds, QString root,
                                                                  QHash<QString, QString> subdirNames)
{
    assertGuiThread();
    if (m_gate.isArchived())
        co_return std::nullopt;
    if (m_transferRunning) {
        publishBusy(TransferFailure::Operation::Export);
        co_return std::nullopt;
    }
    const std::weak_ptr<FileTransfers> weak = m_self;
    const QDateTime now = m_space.services().clock->now();
    Work work = [db = m_space.db(), sessionId = m_space.sessionId(), cardIds, root, subdirNames,
                 now](ApplyEngine &engine, Run &run) {
        SessionStore store(db);
        const std::vector<CardRecord> cards =
            cardsAmong(readOrEmpty([&] { return store.cards(sessionId); }), cardIds);
        const std::vector<GroupRecord> groups = readOrEmpty([&] { return store.groups(sessionId); });
        QSet<QString> holders;
        for (const CardRecord &card : cards) {
            if (card.groupId)
                holders.insert(*card.groupId);
        }
        QStringList missing;
        for (const GroupRecord &group : groups) {
            if (holders.contains(group.id) && !subdirNames.contains(group.id) && !missing.contains(group.id))
                missing.append(group.id);
        }
        if (!missing.isEmpty()) {
            missing.sort();
            throw IncompleteSubdirNames(missing);
        }
        const std::vector<FileRefRecord> refs = readOrEmpty([&] { return store.refsForCards(sessionId); });
        const PlanBuilder::Draft draft =
            PlanBuilder::buildExport(cards, groups, refs, PlanBuilder::FSProbe::live(), root, subdirNames);
        if (draft.items.empty()) {
            run.nothingToDo = true;
            return Report{};
        }
        anchorIfAdoptingGeneratedFallbackDirs(store, draft.items);
        return freezeAndExecute(engine, store, run, draft, sessionId, PlanRecord::Kind::Export, now);
    };
    QCoro::Task<std::shared_ptr<const Run>> running =
        runOnApplyRunner(TransferFailure::Operation::Export, std::move(work));
    const std::shared_ptr<const Run> run = co_await running;
    std::shared_ptr<FileTransfers> self = weak.lock();
    if (!self || !run || run->nothingToDo)
        co_return std::nullopt;
    self->publishFailure(TransferFailure::Operation::Export, *run);
    if (run->engineRan) {
        QFuture<void> published = self->m_publisher.reloadAfterFilesChanged();
        self.reset();
        co_await published;
        self = weak.lock();
        if (!self)
            co_return run->report;
    }
    if (run->report && run->report->done > 0)
        self->setRecentExportReport(*run->report);
    co_return run->report;
}

} // namespace zelvo
