// Relocation runs: the manual start with its refusals and cap, the debounced automatic runs with their retry, and the
// batch operation both end in, which understands the batch's files, describes the candidate groups, asks the text
// model where each card belongs and files the answer as suggestions. Nothing moves on the canvas here.

#include "kit/coordinator/relocation/relocation_suggestions.h"

#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/task_wait.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/flow_gates.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/space_run_reads.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/relocation/relocation_rules.h"
#include "kit/database/file_type.h"
#include "kit/database/understanding_record.h"
#include "kit/skills/relocate_service.h"
#include "kit/store/session_store.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_batch_callbacks.h"
#include "kit/understanding/understanding_service.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include <QPromise>
#include <QUrl>

namespace zelvo {

namespace {

// Serves both as the debounce after new cards and as the wait between retries of a busy space,
// because both go through rescheduleRelocateRetry.
constexpr Clock::Duration relocateRunsQuietPeriod{4000};
/// A group profile's length at most.
constexpr qsizetype relocateRunsProfileChars = 120;

/// The first stop error of one batch's understanding, shared by its callbacks (which may run on any thread).
struct RelocateBatchStopBox
{
    // Guards error: the stop callback writes it, and runBatchBody reads it once the understanding
    // has returned.
    std::mutex lock;
    // Written once; a later stop leaves the first one in place, so the report names what ended the
    // batch first.
    std::optional<ModelProviderError> error;
};

/// The members' understanding, all in one read; an unreadable one counts as none.
QHash<QString, UnderstandingRecord> relocateRunsReadMembers(const std::shared_ptr<DatabaseQueue> &db,
                                                            const QStringList &refIds)
{
    // Runs on a worker. A failed read is logged and gives an empty hash, so the run goes on and
    // the groups are described from their files' paths and times alone.
    try {
        return SessionStore(db).understandings(refIds);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return {};
    }
}

/// The groups described to the model, with their direct members on the canvas and the fingerprint of every target.
struct RelocateRunsCandidates
{
    // At most describedTargetCap of the targets, while the fingerprint covers all of them:
    // renaming a group beyond the cap still makes judged cards eligible again.
    QList<GroupRecord> groups;
    QString fingerprint;
    // Keyed by group id. A group with no member whose file record is known has no entry here,
    // though it stays in groups.
    QHash<QString, QList<CardRecord>> memberCards;
    // In step with the cards, so a file shown on two member cards appears twice; memberRefs holds
    // it once.
    QStringList memberRefIds;
    QHash<QString, FileRefRecord> memberRefs;
};

RelocateRunsCandidates relocateRunsCandidates(const CanvasSnapshot &snapshot, const QList<GroupRecord> &targets)
{
    RelocateRunsCandidates candidates;
    candidates.groups = targets.mid(0, RelocationSuggestions::describedTargetCap);
    candidates.fingerprint = RelocationRules::relocationCandidateFingerprint(targets);
    for (const GroupRecord &group : std::as_const(candidates.groups)) {
        for (const CardRecord &card : snapshot.cards) {
            const auto ref = snapshot.refsById.constFind(card.fileRefId);
            // A card whose file record is missing is skipped before anything is stored.
            // relocateRunsMemberItems relies on this: it dereferences the lookup in memberRefs
            // without a check.
            if (card.groupId != group.id || ref == snapshot.refsById.cend())
                continue;
            candidates.memberCards[group.id].append(card);
            candidates.memberRefIds.append(card.fileRefId);
            candidates.memberRefs.insert(card.fileRefId, *ref);
        }
    }
    return candidates;
}

/// Each candidate's members as the prompt describes them; a member without understanding is described without it.
QHash<QString, QList<OrganizeItem>> relocateRunsMemberItems(const RelocateRunsCandidates &candidates,
                                                            const QHash<QString, UnderstandingRecord> &understood)
{
    QHash<QString, QList<OrganizeItem>> items;
    for (auto it = candidates.memberCards.cbegin(); it != candidates.memberCards.cend(); ++it) {
        for (const CardRecord &card : it.value()) {
            // Cannot miss: relocateRunsCandidates inserts the record together with the card.
            const FileRefRecord &ref = *candidates.memberRefs.constFind(card.fileRefId);
            const UnderstandingRecord record = understood.value(card.fileRefId);
            items[it.key()].append(OrganizeItem::of(card.fileRefId, ref.currentPath, ref.originalPath, ref.mtime,
                                                    record.purpose, record.topic,
                                                    UnderstandingService::decodeEntities(record.entities),
                                                    record.aiSummary, record.extractedText));
        }
    }
    return items;
}

QString relocateRunsDescribe(const RelocateOutcome::NotRun &notRun)
{
    // A provider error takes precedence over the message, which is used only when there is no
    // error.
    if (notRun.error)
        return ReportingProvider::describe(*notRun.error);
    return notRun.message;
}

} // namespace

// One run's order, shared by the coroutines that carry it out. Manual and automatic runs differ
// only in these values: a manual one has force set and no resolve, an automatic one the reverse.
struct RelocationSuggestions::Batch
{
    QStringList cardIds;
    // Set for manual runs. It lets cards already processed be suggested again, and it turns on the
    // canvas hints; without it a run that gets nowhere ends silently or is tried again later.
    bool force = false;
    // May be null. The files are still understood then, and only afterwards does runBatchBody
    // report that no model is configured.
    std::shared_ptr<ModelProvider> provider;
    /// The provider source a retry uses again; empty for manual runs.
    RelocateProviderSource resolve;
};

// What a batch knows of its files, filled in stages: the cards, inputs and records by
// collectBatchFiles, the understanding after the service has run, the fingerprint just before the
// answer is filed.
struct RelocationSuggestions::BatchFiles
{
    QList<CardRecord> cards;
    // Keyed by file, which leads back to exactly one card because files with several cards in the
    // batch were taken out first. The model answers per file, and this turns its answer into a
    // card.
    QHash<QString, RelocateFileMeta> metaByRef;
    QList<FileUnderstandingInput> inputs;
    // Holds only files the service returned a result for; when the answer is filed, a missing
    // entry means the card was not understood.
    QHash<QString, UnderstandingResult> understood;
    QHash<QString, FileRefRecord> refs;
    QString fingerprint;
};

// Reads the published snapshot, so it runs before the first wait of the batch body. Returns null
// when no card with a known file record is left, which ends the run without a message.
std::shared_ptr<RelocationSuggestions::BatchFiles> RelocationSuggestions::collectBatchFiles(const Batch &batch)
{
    // The batch's cards in canvas order; those whose file shows on several of them are left out, and decided.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QSet<QString> wanted(batch.cardIds.cbegin(), batch.cardIds.cend());
    QList<CardRecord> batchCards;
    for (const CardRecord &card : snapshot.cards) {
        if (wanted.contains(card.id))
            batchCards.append(card);
    }
    // The answer names files, not cards, so a file with two cards in the batch could not be
    // assigned. With cards a and b of one file and c of another, only c is kept.
    const auto [kept, excluded] = RelocationRules::splitMultiReferenceCards(batchCards);
    QSet<QString> excludedIds;
    for (const CardRecord &card : excluded)
        excludedIds.insert(card.id);
    markProcessed(excludedIds);
    auto files = std::make_shared<BatchFiles>();
    for (const CardRecord &card : kept) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        const FileType type = inferFileType(ref->currentPath);
        files->cards.append(card);
        files->inputs.append({card.fileRefId, QUrl::fromLocalFile(ref->currentPath), type});
        // The name is what follows the last slash: "/docs/tax/report.pdf" gives "report.pdf".
        files->metaByRef.insert(card.fileRefId, RelocateFileMeta{card.fileRefId, card.id, ref->currentPath,
                                                                 ref->currentPath.section(u'/', -1), type});
        files->refs.insert(card.fileRefId, *ref);
    }
    if (files->inputs.isEmpty())
        return nullptr;
    return files;
}

// Cards a run left loose while the candidate groups were exactly as they are now. Asking again
// could bring nothing new, so they are held back. Once a group is added, removed, renamed or given
// another note, the fingerprint differs and they no longer appear here.
QSet<QString> RelocationSuggestions::looseJudgedUnchanged(const QString &fingerprint) const
{
    assertGuiThread();
    QSet<QString> ids;
    for (auto it = m_relocateLooseJudged.cbegin(); it != m_relocateLooseJudged.cend(); ++it) {
        if (it.value() == fingerprint)
            ids.insert(it.key());
    }
    return ids;
}

// Must be computed from the uncapped target list, as relocateRunsCandidates does. If the two
// differed, stored fingerprints would not match and judged cards would be sent to the model again
// and again.
QString RelocationSuggestions::currentFingerprint() const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    return RelocationRules::relocationCandidateFingerprint(
        GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards));
}

RelocateProviderSource RelocationSuggestions::defaultProviderSource() const
{
    // The chooser is fetched here, on the caller's thread; the returned function captures only
    // that and not this object, so it can run on a worker and outlive the caller.
    std::function<SpaceModels()> choose = m_host.modelChooser();
    return [choose = std::move(choose)]() -> std::shared_ptr<ModelProvider> {
        if (!choose)
            return nullptr;
        try {
            return choose().text;
        } catch (...) {
            logCaught(); // without a model the run reports that none is configured
            return nullptr;
        }
    };
}

// The manual start ----------------------------------------------------------------------------------------------

QString RelocationSuggestions::startManualRelocate(const QSet<QString> &fileRefIds,
                                                   const std::optional<QSet<QString>> &selectedCardIds,
                                                   std::shared_ptr<ModelProvider> provider)
{
    assertGuiThread();
    // Shows the refusal and returns the same text, so the caller gets a sentence whether the run
    // started or not.
    const auto refuse = [this](const QString &text) {
        m_host.setCommandMessage(text, std::nullopt);
        return text;
    };
    if (m_host.isArchived())
        return refuse(CanvasFeedbackLocalization::relocateArchived());
    if (m_host.renameOrOrganizeBusy())
        return refuse(m_host.sharedActionBusyReason().value_or(CanvasFeedbackLocalization::relocateBusy()));
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QList<CardRecord> chosen;
    // Takes loose cards only. Without a selection each loose card of the given files counts; an
    // empty selection is not the same, as it matches no card and ends in the refusal below.
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId && fileRefIds.contains(card.fileRefId)
            && (!selectedCardIds || selectedCardIds->contains(card.id)))
            chosen.append(card);
    }
    if (chosen.isEmpty())
        return refuse(CanvasFeedbackLocalization::relocateNone());
    const QList<GroupRecord> targets = GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards);
    if (targets.isEmpty())
        return refuse(CanvasFeedbackLocalization::relocateNoTargets());
    if (m_host.isAuditDocked())
        return refuse(FlowGates::auditDockedBusyReason());
    if (m_host.groupNameSuggestionRunning())
        return refuse(CanvasFeedbackLocalization::groupSuggestionInProgress());
    if (m_relocateInFlight)
        return refuse(CanvasFeedbackLocalization::relocateInProgress());

    // Duplicates are counted among the chosen cards only. If a file shows on cards a and b but
    // just a is selected, a is kept and can be placed.
    const auto [kept, excluded] = RelocationRules::splitMultiReferenceCards(chosen);
    // The ids mark the cards, the files feed the message: one file on three chosen cards is
    // reported as one file skipped, not three.
    QSet<QString> excludedIds, excludedFiles;
    for (const CardRecord &card : excluded) {
        excludedIds.insert(card.id);
        excludedFiles.insert(card.fileRefId);
    }
    markProcessed(excludedIds);
    if (kept.isEmpty())
        return refuse(CanvasFeedbackLocalization::relocateAllMultiReference());
    const std::optional<QString> skipText =
        excluded.isEmpty() ? std::nullopt
                           : std::optional(CanvasFeedbackLocalization::relocateMultiReferenceSkipped(excludedFiles.size()));

    QStringList keptIds;
    for (const CardRecord &card : kept)
        keptIds.append(card.id);
    const QString fingerprint = RelocationRules::relocationCandidateFingerprint(targets);
    const QSet<QString> judged = looseJudgedUnchanged(fingerprint);
    // Cards not yet looked at come first, so when the cap cuts the list, those judged or processed
    // before are the first to drop out.
    const QStringList ordered = RelocationRules::unprocessedFirst(keptIds, m_processedRelocateCardIds, judged);
    // Seven cards over the cap give a count of 7; at or below the cap the count is cleared, which
    // also removes one left by an earlier run.
    setRelocateTruncatedCount(ordered.size() > manualBatchCap ? OptRelocateCount(ordered.size() - manualBatchCap)
                                                              : std::nullopt);
    const QStringList batch = ordered.mid(0, manualBatchCap);

    // Loose cards no run has looked at yet wait for an automatic run; with none left the pending one is dropped.
    const QSet<QString> batchSet(batch.cbegin(), batch.cend());
    // Cards the cap has just cut off count here too, since only the batch itself is excluded.
    // Cards judged against the present groups do not, or they would keep automatic runs coming for
    // nothing.
    const bool othersRemain = std::any_of(snapshot.cards.cbegin(), snapshot.cards.cend(), [&](const CardRecord &card) {
        return !card.groupId && !batchSet.contains(card.id) && !m_processedRelocateCardIds.contains(card.id)
               && !judged.contains(card.id);
    });
    // The automatic run may come due while this manual one is still going; waitThenRunAutomatic
    // then sees the in-flight flag and puts itself off for another quiet period.
    if (othersRemain)
        rescheduleRelocateRetry(defaultProviderSource());
    else
        m_debounceFlow.cancel();

    // Set before the flow starts, so a second start meets the in-progress refusal above.
    setRelocateInFlight(true);
    // Numbers this run. The flow carries the number along and clears the in-flight flag only if it
    // is still the latest.
    setRelocateGeneration(m_relocateGeneration + 1);
    const qint64 generation = m_relocateGeneration;
    m_runFlow.start([batch, provider = std::move(provider), generation](FlowSlot::Flow flow) {
        return runManual(flow, batch, provider, generation);
    });
    if (skipText)
        m_host.setCommandMessage(*skipText, skipText);
    return CanvasFeedbackLocalization::manualRelocateStarted(batch.size());
}

// Wraps the shared batch operation for a manual start: finds a model if the caller gave none, runs
// the batch, then releases the in-flight flag.
QCoro::Task<void> RelocationSuggestions::runManual(FlowSlot::Flow flow, QStringList batch,
                                                    std::shared_ptr<ModelProvider> provider, qint64 generation)
{
    if (!provider) {
        std::shared_ptr<RelocationSuggestions> self = flow.resume<RelocationSuggestions>();
        if (!self)
            co_return;
        // defaultProviderSource is called here, and only the function it returns runs on the pool,
        // because choosing a model may take time.
        auto choosing = flow.run(NamedPools::userInitiated(), self->defaultProviderSource());
        // Given up before the wait so that the coroutine does not keep the object alive; each
        // later step asks the flow for it again.
        self.reset();
        const std::optional<std::shared_ptr<ModelProvider>> chosen = co_await choosing;
        if (chosen)
            provider = *chosen;
    }
    auto running = std::make_shared<Batch>(Batch{batch, true, provider, {}});
    QCoro::Task<void> batchRun = runBatch(flow, running);
    co_await batchRun;
    const std::shared_ptr<RelocationSuggestions> self = flow.owner<RelocationSuggestions>();
    // Uses owner instead of resume so that a cancelled run can clean up as well. If run 4 was
    // replaced by run 5, run 4 finds a different number and leaves the flag alone, which by then
    // belongs to run 5.
    if (self && self->m_relocateGeneration == generation)
        self->setRelocateInFlight(false);
}

// Automatic runs --------------------------------------------------------------------------------------------------

QStringList RelocationSuggestions::incrementalRelocateBatchIds() const
{
    assertGuiThread();
    QStringList loose;
    for (const CardRecord &card : m_host.publishedSnapshot().cards) {
        if (!card.groupId)
            loose.append(card.id);
    }
    // Left out are processed cards, cards that already have a pending suggestion, and cards judged
    // loose against the same groups. What remains is taken in canvas order up to the automatic
    // cap.
    QSet<QString> leaveOut = m_processedRelocateCardIds;
    for (const AggregationSuggestion &suggestion : m_pendingSuggestions) {
        if (suggestion.cardId)
            leaveOut.insert(*suggestion.cardId);
    }
    leaveOut.unite(looseJudgedUnchanged(currentFingerprint()));
    return RelocationRules::freshLooseCardIds(loose, leaveOut, automaticBatchCap);
}

void RelocationSuggestions::scheduleRelocate(const QStringList &newCardIds, RelocateProviderSource provider)
{
    assertGuiThread();
    // The new ids only decide whether a run is worth scheduling. The batch itself is gathered from
    // all loose cards when the quiet period ends. If none of the ids is fresh, a pending run keeps
    // its timer.
    const QSet<QString> judged = looseJudgedUnchanged(currentFingerprint());
    const bool anyFresh = std::any_of(newCardIds.cbegin(), newCardIds.cend(), [&](const QString &id) {
        return !m_processedRelocateCardIds.contains(id) && !judged.contains(id);
    });
    if (!anyFresh)
        return;
    rescheduleRelocateRetry(provider ? std::move(provider) : defaultProviderSource());
}

void RelocationSuggestions::rescheduleRelocateRetry(RelocateProviderSource provider)
{
    // Requests at 0 s and 3 s lead to one run at 7 s, not two. Automatic batches run inside
    // m_debounceFlow too, so a new request also cancels one that is already under way.
    assertGuiThread();
    // A newer request starts the quiet period over: the pending flow is cancelled, its timer fires into nothing.
    auto due = std::make_shared<QPromise<void>>();
    due->start();
    const QFuture<void> quiet = due->future();
    // The timer shares ownership of the promise, which keeps it alive until it fires, even after
    // the flow waiting on it was replaced. A QPromise destroyed unfinished would cancel its future
    // instead of finishing it.
    m_host.clock().schedule(relocateRunsQuietPeriod, [due] { due->finish(); });
    m_debounceFlow.start([quiet, provider = std::move(provider)](FlowSlot::Flow flow) {
        return waitThenRunAutomatic(flow, quiet, provider);
    });
}

QCoro::Task<void> RelocationSuggestions::waitThenRunAutomatic(FlowSlot::Flow flow, QFuture<void> quiet,
                                                               RelocateProviderSource provider)
{
    auto waited = flow.until(quiet);
    const std::optional<FlowSlot::Done> done = co_await waited;
    std::shared_ptr<RelocationSuggestions> self = flow.resume<RelocationSuggestions>();
    // A run that is cancelled or finds the space not accepting edits ends here without a retry.
    if (!done || !self || !self->m_gate.orderChangeAvailability().isAvailable())
        co_return;
    // Gathered now and not when the run was scheduled, so cards grouped or judged during the quiet
    // period are no longer in it.
    const QStringList ids = self->incrementalRelocateBatchIds();
    const bool busy = self->m_host.renameOrOrganizeBusy() || self->m_relocateInFlight || self->m_host.isAuditDocked();
    if (busy) {
        // Silent: the run waits for the space, every 4 s, while candidates remain.
        if (!ids.isEmpty())
            self->rescheduleRelocateRetry(provider);
        co_return;
    }
    // The count tells how many cards a manual start cut off, and it would be misleading beside an
    // automatic run.
    self->setRelocateTruncatedCount(std::nullopt);
    self.reset();
    // The model is chosen only when the run is due, and afresh at each retry, so a choice changed
    // in the meantime takes effect.
    auto choosing = flow.run(NamedPools::userInitiated(), [provider]() -> std::shared_ptr<ModelProvider> {
        try {
            return provider ? provider() : nullptr;
        } catch (...) {
            logCaught(); // the run reports that no model is configured
            return nullptr;
        }
    });
    const std::optional<std::shared_ptr<ModelProvider>> chosen = co_await choosing;
    // Two kinds of nothing: an empty optional means the choice never came back, and the run ends;
    // a null provider inside it means no model, and the batch goes on to understand its files.
    if (!chosen)
        co_return;
    // The source travels along as resolve, so a batch stopped by the audit dock or a busy space
    // can schedule its own retry.
    auto batch = std::make_shared<Batch>(Batch{ids, false, *chosen, provider});
    QCoro::Task<void> running = runBatch(flow, batch);
    co_await running;
}

// The batch operation ------------------------------------------------------------------------------------------------

QCoro::Task<void> RelocationSuggestions::runBatch(FlowSlot::Flow flow, std::shared_ptr<Batch> batch)
{
    {
        // The scope drops the strong reference before the body runs. Nothing is counted until the
        // checks have passed, so a batch turned away here needs no leaveBatch.
        const std::shared_ptr<RelocationSuggestions> self = flow.resume<RelocationSuggestions>();
        if (!self || !self->m_gate.orderChangeAvailability().isAvailable() || batch->cardIds.isEmpty())
            co_return;
        self->setActiveRelocateBatches(self->m_activeRelocateBatches + 1);
    }
    QCoro::Task<void> body = runBatchBody(flow, batch);
    co_await body;
    // Every way out counts the batch off, also a cancelled one.
    if (const std::shared_ptr<RelocationSuggestions> self = flow.owner<RelocationSuggestions>())
        self->leaveBatch();
}

// After every wait: the part lives, the flow is current, the space accepts edits (the audit dock where it matters).
QCoro::Task<void> RelocationSuggestions::runBatchBody(FlowSlot::Flow flow, std::shared_ptr<Batch> batch)
{
    std::shared_ptr<RelocationSuggestions> self = flow.resume<RelocationSuggestions>();
    if (!self)
        co_return;
    // Checked before any file is read or model asked; an automatic run is scheduled again, a
    // manual one is told it was cancelled.
    if (self->m_host.isAuditDocked()) {
        self->abortRelocateForAuditDock(batch->force, false, batch->resolve);
        co_return;
    }
    const std::shared_ptr<BatchFiles> files = self->collectBatchFiles(*batch);
    if (!files)
        co_return;
    // Everything the worker steps need from the host is copied now, because self is released
    // before the first wait.
    const std::shared_ptr<DatabaseQueue> db = self->m_host.db();
    const QString sessionId = self->m_host.sessionId();
    const QString spaceName = self->m_host.spaceName();
    const CanonicalLanguage interfaceAnchor = interfaceLanguageAnchor();
    UnderstandingBatchCallbacks callbacks = self->m_host.understandingCallbacks();
    self.reset();

    // The language anchor and the space's intent.
    auto reading = flow.run(NamedPools::userInitiated(), [db, sessionId, interfaceAnchor] {
        return readSpaceForModelRun(db, sessionId, interfaceAnchor);
    });
    const std::optional<SpaceRunReads> reads = co_await reading;
    // A read without a language anchor ends the run silently, as the understanding and the request
    // both need one.
    if (!reads || !reads->anchor || !flow.resume<RelocationSuggestions>())
        co_return;

    // Understanding: the first batch-level stop is kept for the report.
    auto stopBox = std::make_shared<RelocateBatchStopBox>();
    // Kept aside because the next statement replaces it; the wrapper records the error and then
    // passes it on, so the host still hears of each stop.
    const auto hostStop = callbacks.onBatchLevelStop;
    callbacks.onBatchLevelStop = [stopBox, hostStop](ModelProviderError error) -> QCoro::Task<void> {
        {
            // Held only for the assignment. The scope ends before the co_await below, since a
            // coroutine may resume on another thread and a mutex must be unlocked by the thread
            // that locked it.
            const std::lock_guard guard(stopBox->lock);
            if (!stopBox->error)
                stopBox->error = error;
        }
        if (hostStop) {
            QCoro::Task<void> forwarded = hostStop(error);
            co_await forwarded;
        }
    };
    UnderstandingService::Configuration configuration;
    configuration.db = db;
    configuration.extractor = std::make_shared<FileContentExtractor>();
    configuration.provider = batch->provider;
    configuration.languageAnchor = *reads->anchor;
    configuration.setCallbacks(callbacks);
    QCoro::Task<UnderstandingService> making = UnderstandingService::create(configuration);
    const UnderstandingService service = co_await making;
    if (!flow.resume<RelocationSuggestions>())
        co_return;
    // The stop token ties the service to this flow, so cancelling the run also asks the
    // understanding to stop.
    QCoro::Task<QList<UnderstandingResult>> understanding =
        service.run(files->inputs, false, UnderstandingService::Progress(), flow.stopToken());
    const QList<UnderstandingResult> results = co_await understanding;
    self = flow.resume<RelocationSuggestions>();
    if (!self || !self->m_gate.orderChangeAvailability().isAvailable())
        co_return;
    std::optional<ModelProviderError> stopped;
    {
        const std::lock_guard guard(stopBox->lock);
        stopped = stopBox->error;
    }
    // A stop ends the run even if some files were understood: nothing is filed and no card is
    // judged.
    if (stopped) {
        self->reportRelocateNotRun(ReportingProvider::describe(*stopped), batch->force);
        co_return;
    }
    // Stands before the model and target checks, so the scan is requested also when the run ends
    // at one of them.
    self->m_host.scheduleRelationScan();
    for (const UnderstandingResult &result : results)
        files->understood.insert(result.fileRefId, result);
    RelocateContext context;
    for (const CardRecord &card : std::as_const(files->cards)) {
        const FileRefRecord &ref = files->refs[card.fileRefId];
        // A file without a result gets a default one and is still sent, described by its paths and
        // time.
        const UnderstandingResult result = files->understood.value(card.fileRefId);
        context.newItems.append(OrganizeItem::of(card.fileRefId, ref.currentPath, ref.originalPath, ref.mtime,
                                                 result.purpose, result.topic, result.entities, result.summary,
                                                 result.extracted));
    }

    // The model and the candidates.
    if (!batch->provider || !batch->provider->isAvailable()) {
        const ModelProviderError error = ModelProviderError::of(batch->provider ? ModelProviderError::Case::Unavailable
                                                                                : ModelProviderError::Case::NotConfigured);
        self->reportRelocateNotRun(ReportingProvider::describe(error), batch->force);
        co_return;
    }
    // Read again because groups and cards may have changed while the files were understood. The
    // reference is not used past the next wait; the candidates hold copies.
    const CanvasSnapshot &now = self->m_host.publishedSnapshot();
    const QList<GroupRecord> targets = GroupHierarchy::relocationTargets(now.groups, now.cards);
    if (targets.isEmpty()) {
        self->fileNoTargets(*batch, *files);
        co_return;
    }
    const RelocateRunsCandidates candidates = relocateRunsCandidates(now, targets);
    self.reset();
    auto readingMembers = flow.run(NamedPools::userInitiated(), [db, refIds = candidates.memberRefIds] {
        return relocateRunsReadMembers(db, refIds);
    });
    const std::optional<QHash<QString, UnderstandingRecord>> members = co_await readingMembers;
    if (!members)
        co_return;
    context.existingGroups = RelocateService::groupProfiles(
        candidates.groups, relocateRunsMemberItems(candidates, *members), relocateRunsProfileChars);
    context.spaceName = spaceName;
    context.intent = reads->intent;
    context.provider = batch->provider;
    context.languageAnchor = *reads->anchor;

    // The checks are repeated after the members' read, right before the request, so no model call
    // is spent on a space that can no longer take the answer.
    self = flow.resume<RelocationSuggestions>();
    if (!self)
        co_return;
    if (self->m_host.isAuditDocked()) {
        self->abortRelocateForAuditDock(batch->force, false, batch->resolve);
        co_return;
    }
    if (!self->m_gate.orderChangeAvailability().isAvailable())
        co_return;
    self.reset();

    // The request, on a worker: the reply is read and parsed there.
    auto asking = flow.run(NamedPools::userInitiated(), [context, stop = flow.stopToken()]() mutable {
        // The worker blocks until the reply is there. The lambda is mutable because it moves its
        // own copy of the context into the request, so it can be called only once.
        return waitForTask(RelocateService::relocate(std::move(context), stop));
    });
    const std::optional<RelocateOutcome> outcome = co_await asking;
    self = flow.resume<RelocationSuggestions>();
    if (!outcome || !self)
        co_return;
    if (const auto *notRun = std::get_if<RelocateOutcome::NotRun>(&outcome->value)) {
        self->reportRelocateNotRun(relocateRunsDescribe(*notRun), batch->force);
        co_return;
    }
    const auto *decided = std::get_if<RelocateOutcome::Decided>(&outcome->value);
    if (!decided)
        co_return;
    // The fingerprint of the groups the model was asked about, not of those present now. If a
    // group is renamed while the model answers, the marks filed below no longer match and the
    // cards count as fresh again.
    files->fingerprint = candidates.fingerprint;
    self->fileDecidedAnswer(*batch, *files, decided->result.placements);
}

// With no group to offer, understood cards are judged loose under the empty fingerprint, which
// holds as long as there is no target group and lapses with the first one. Cards not understood
// lose their marks, so a later run takes them up.
void RelocationSuggestions::fileNoTargets(const Batch &batch, const BatchFiles &files)
{
    StringMap judged = m_relocateLooseJudged;
    QSet<QString> unmatched = m_relocateUnmatchedCardIds;
    for (const CardRecord &card : files.cards) {
        if (files.understood.contains(card.fileRefId)) {
            judged.insert(card.id, QString());
        } else {
            judged.remove(card.id);
            unmatched.remove(card.id);
        }
    }
    setRelocateLooseJudged(std::move(judged));
    setRelocateUnmatchedCardIds(std::move(unmatched));
    setRelocateTruncatedCount(std::nullopt);
    scrubPendingSuggestions();
    if (batch.force)
        m_host.showCanvasHint(CanvasFeedbackLocalization::relocateNoTargets(), std::nullopt);
}

// Turns the answer into suggestions and marks, judged against the space as it is now. Each card of
// the answer either gets a fresh suggestion, is recorded as loose, or is ignored because it was
// grouped or processed meanwhile.
void RelocationSuggestions::fileDecidedAnswer(const Batch &batch, const BatchFiles &files,
                                              const QList<FilePlacement> &placements)
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QHash<QString, QString> groupNames;
    for (const GroupRecord &group : snapshot.groups)
        groupNames.insert(group.id, group.name);
    const AggregationSuggestionList suggestions =
        RelocateService::suggestions(RelocateResult{placements}, files.metaByRef, groupNames);
    if (!m_gate.orderChangeAvailability().isAvailable()) {
        setRelocateTruncatedCount(std::nullopt);
        return;
    }
    // The answer is discarded, not stored: an automatic run asks the model anew after the quiet
    // period, a manual one ends without a retry.
    if (m_host.renameOrOrganizeBusy()) {
        setRelocateTruncatedCount(std::nullopt);
        if (!batch.force)
            rescheduleRelocateRetry(batch.resolve);
        return;
    }
    if (m_host.isAuditDocked()) {
        abortRelocateForAuditDock(batch.force, true, batch.resolve);
        return;
    }
    const QSet<QString> loose = looseCardIdsOf(snapshot);
    // The groups that can be targets now; suggestions are checked against them because a group may
    // have gone while the model was answering.
    const QSet<QString> leaves = relocationTargetIdsOf(snapshot);
    // A manual run passes an empty set, so it may suggest again for cards already processed; an
    // automatic run respects those marks.
    const AggregationSuggestionList fresh = suggestionsStillValid(
        suggestions, batch.force ? QSet<QString>() : m_processedRelocateCardIds, loose, leaves);
    QSet<QString> matched;
    for (const AggregationSuggestion &suggestion : fresh) {
        if (suggestion.cardId)
            matched.insert(*suggestion.cardId);
    }
    QSet<QString> unmatched = m_relocateUnmatchedCardIds;
    StringMap judged = m_relocateLooseJudged;
    for (const QString &id : std::as_const(matched)) {
        unmatched.remove(id);
        judged.remove(id);
    }
    // The cards the model left loose, understood by this run or not.
    QSet<QString> looseUnderstood, looseNotUnderstood;
    for (const FilePlacement &placement : placements) {
        if (!std::holds_alternative<LoosePlacement>(placement.placement))
            continue;
        // Leads from the answered file back to its card. Unknown files, cards no longer loose and,
        // in automatic runs, processed cards are passed over.
        const auto meta = files.metaByRef.constFind(placement.fileRefId);
        if (meta == files.metaByRef.cend() || !loose.contains(meta->cardId)
            || (!batch.force && m_processedRelocateCardIds.contains(meta->cardId)))
            continue;
        (files.understood.contains(placement.fileRefId) ? looseUnderstood : looseNotUnderstood).insert(meta->cardId);
    }
    // A loose answer given without understanding is not held against the card: it gets neither
    // mark and stays eligible for the next automatic run.
    for (const QString &id : std::as_const(looseNotUnderstood))
        unmatched.remove(id);
    // Drops the marks of cards that were grouped or removed since, so the map does not keep
    // entries for cards that are no longer loose.
    judged.removeIf([&](const auto &entry) { return !loose.contains(entry.key()); });
    for (const QString &id : std::as_const(looseNotUnderstood))
        judged.remove(id);
    for (const QString &id : std::as_const(looseUnderstood))
        judged.insert(id, files.fingerprint);
    // This run's answer overrides earlier ones. If a card had a pending suggestion for group A and
    // is now matched to B, only B remains; if it is now left loose, the old suggestion goes as
    // well.
    const QSet<QString> decided = matched + looseUnderstood + looseNotUnderstood;
    AggregationSuggestionList older = suggestionsStillValid(m_pendingSuggestions, {}, loose, leaves);
    older.removeIf([&](const AggregationSuggestion &each) { return each.cardId && decided.contains(*each.cardId); });
    unmatched.unite(looseUnderstood);
    setRelocateLooseJudged(std::move(judged));
    setRelocateUnmatchedCardIds(std::move(unmatched));
    ingestSuggestions(older + fresh);
    // Three loose cards understood and one not give 4 in the hint, which appears only for a manual
    // run that produced no suggestion at all.
    const qsizetype looseAnswers = looseUnderstood.size() + looseNotUnderstood.size();
    if (batch.force && fresh.isEmpty() && looseAnswers > 0) {
        // Still the count set by startManualRelocate, since this path does not clear it; it tells
        // the user that some cards were not part of the answer.
        const std::optional<QString> detail =
            m_relocateTruncatedCount ? std::optional(CanvasFeedbackLocalization::relocateTruncated(*m_relocateTruncatedCount))
                                     : std::nullopt;
        m_host.showCanvasHint(CanvasFeedbackLocalization::relocateNoMatch(looseAnswers), detail);
    }
}

// suggestionsReady only selects the hint's wording, by whether an answer had already arrived. The
// provider matters for automatic runs alone; their retry keeps being put off while the audit dock
// is open.
void RelocationSuggestions::abortRelocateForAuditDock(bool force, bool suggestionsReady,
                                                      const RelocateProviderSource &provider)
{
    setRelocateTruncatedCount(std::nullopt);
    if (force)
        m_host.showCanvasHint(CanvasFeedbackLocalization::relocateCancelledForAudit(suggestionsReady), std::nullopt);
    else
        rescheduleRelocateRetry(provider);
}

// Automatic runs fail silently and schedule no retry here; their cards get no mark, so the next
// request can take them again.
void RelocationSuggestions::reportRelocateNotRun(const QString &described, bool force)
{
    setRelocateTruncatedCount(std::nullopt);
    if (force)
        m_host.showCanvasHint(described, std::nullopt);
}

// The counterpart of the increment in runBatch, to be called exactly once for each batch counted
// there. The assertion checks this in debug builds only.
void RelocationSuggestions::leaveBatch()
{
    Q_ASSERT(m_activeRelocateBatches > 0);
    setActiveRelocateBatches(m_activeRelocateBatches - 1);
}

} // namespace zelvo
