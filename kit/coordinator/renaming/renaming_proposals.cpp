// Template and AI renames: the items of the scope are read and the proposal produced on a worker (the AI rename's
// model call and its parsing too); only the finished proposal, or the error, reaches the GUI thread. Also editing one
// entry, cancelling, and the items the template input previews.

#include "kit/coordinator/renaming/renaming.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/text_model_choice.h"
#include "kit/coordinator/renaming/rename_items.h"
#include "kit/coordinator/renaming/rename_proposal_producer.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

namespace zelvo {

namespace {

using RenameFailure = CanvasFeedbackLocalization::ProviderFailure;

// There is no default label, so a compiler can warn when the provider's enum gains a case that is
// not mapped here. A value that matches no label comes out as Other.
RenameFailure::Case renameFailureCaseOf(ModelProviderError::Case errorCase)
{
    using Case = ModelProviderError::Case;
    switch (errorCase) {
    case Case::Network: return RenameFailure::Case::Network;
    case Case::InvalidRequest: return RenameFailure::Case::InvalidRequest;
    case Case::InvalidResponse: return RenameFailure::Case::InvalidResponse;
    case Case::ResponseDefect: return RenameFailure::Case::ResponseDefect;
    case Case::NotConfigured: return RenameFailure::Case::NotConfigured;
    case Case::Unavailable: return RenameFailure::Case::Unavailable;
    case Case::RateLimited: return RenameFailure::Case::RateLimited;
    case Case::BuiltinConsentDeclined: return RenameFailure::Case::BuiltinConsentDeclined;
    case Case::BuiltinQuotaExhausted: return RenameFailure::Case::BuiltinQuotaExhausted;
    case Case::BuiltinPoolExhausted: return RenameFailure::Case::BuiltinPoolExhausted;
    case Case::BuiltinTopupRequired: return RenameFailure::Case::BuiltinTopupRequired;
    case Case::BuiltinPaused: return RenameFailure::Case::BuiltinPaused;
    }
    return RenameFailure::Case::Other;
}

/// What the rename feedback says of an error the AI rename threw.
RenameFailure renameFailureOf(const std::exception_ptr &error)
{
    RenameFailure failure;
    try {
        // Rethrowing is how the type behind the pointer is recovered. The pointer must not be
        // null; publishSmartAnswer calls this only when an error is set.
        std::rethrow_exception(error);
    } catch (const ModelProviderError &providerError) {
        failure.failureCase = renameFailureCaseOf(providerError.errorCase());
        failure.detail = providerError.detail();
        if (providerError.defect())
            failure.defect = *providerError.defect();
    } catch (const std::exception &other) {
        // An error from outside the provider keeps the default failure case and gives only its
        // text, read as UTF-8.
        failure.detail = QString::fromUtf8(other.what());
    } catch (...) {
        logCaught();
    }
    return failure;
}

// Skipped files count as content: no entries but three skipped files still make a proposal to
// show, while none of either does not.
bool renameProposalHasContent(const RenameProposal &proposal)
{
    return !proposal.entries.isEmpty() || !proposal.skipped.isEmpty();
}

} // namespace

// The callers set the decision, the generation and, for an AI rename, the provider; startProposal
// adds the rest on the GUI thread. The worker then works from this copy and not from the part.
struct Renaming::ProposalRequest
{
    RenameProposalProducer::Decision decision;
    // Null for a template rename, which asks no model.
    std::shared_ptr<ModelProvider> provider;
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    CanvasSnapshot snapshot;
    CanonicalLanguage interfaceAnchor = CanonicalLanguage::ZhHans;
    qint64 generation = 0;
};

// When the scope holds no items, all members keep their defaults, and the publishing methods then
// end the task without a proposal or an error.
struct Renaming::ProducedProposal
{
    /// The language anchor could not be read: nothing was asked (logged).
    bool anchorUnreadable = false;
    std::optional<RenameProposal> proposal;
    /// What the tool threw.
    std::exception_ptr error;
};

// Rename items -----------------------------------------------------------------------------------------------------

QCoro::Task<RenameItemList> Renaming::buildRenameItems(std::optional<QSet<QString>> cardIds) const
{
    assertGuiThread();
    QFuture<RenameItemList> reading =
        runPooled(NamedPools::userInitiated(), [db = m_space.db(), snapshot = m_host.publishedSnapshot(),
                                                         cardIds = std::move(cardIds)] {
            return RenameItems::read(db, snapshot, cardIds);
        });
    // Nothing of the part is touched after the wait, so unlike the flows below this one needs no
    // check that the part still lives.
    co_return co_await reading;
}

// Called for an input of either kind and for a closed one; refreshRenameInputItems decides whether
// to read items or to empty the list.
void Renaming::didSetRenameInput(const OptRenameInput &) { refreshRenameInputItems(); }

void Renaming::snapshotChanged()
{
    assertGuiThread();
    // Only a template input previews items, so a new snapshot matters to no other input.
    if (m_renameInput && m_renameInput->kind == RenameInput::Kind::Template)
        refreshRenameInputItems();
}

void Renaming::refreshRenameInputItems()
{
    assertGuiThread();
    if (!m_renameInput || m_renameInput->kind != RenameInput::Kind::Template) {
        // The running read is cancelled before the list is emptied, so that its late result cannot
        // fill the list of an input that is gone.
        m_itemsFlow.cancel();
        setRenameInputItems({});
        return;
    }
    // The items shown so far stay in place until the new read delivers.
    m_itemsFlow.start([cardIds = m_renameInput->cardIds](FlowSlot::Flow flow) {
        return runInputItemsRead(flow, cardIds);
    });
}

QCoro::Task<void> Renaming::runInputItemsRead(FlowSlot::Flow flow, std::optional<QSet<QString>> cardIds)
{
    std::shared_ptr<Renaming> self = flow.resume<Renaming>();
    if (!self)
        co_return;
    auto reading = flow.run(NamedPools::userInitiated(), [db = self->m_space.db(),
                                                          snapshot = self->m_host.publishedSnapshot(), cardIds] {
        return RenameItems::read(db, snapshot, cardIds);
    });
    // The strong pointer was needed only to collect the captures. Dropping it before the wait
    // keeps a slow read from prolonging the part's life.
    self.reset();
    std::optional<RenameItemList> items = co_await reading;
    self = flow.resume<Renaming>();
    // Without a result the previous list is left as it was.
    if (!items || !self)
        co_return;
    self->setRenameInputItems(std::move(*items));
}

// Template and AI renames ------------------------------------------------------------------------------------------

void Renaming::runTemplateRename(const QString &templateText, const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    // One rename at a time: a running task or an open proposal turns the call away. An earlier
    // error and failed count stay until presentRenameProposal has a proposal to show.
    if (m_renameTask || m_renameProposal || !m_gate.orderChangeAvailability().isAvailable())
        return;
    setRenameGeneration(m_renameGeneration + 1);
    startProposal(ProposalRequest{.decision = RenameProposalProducer::Decision::byTemplate(templateText, cardIds),
                                  .generation = m_renameGeneration});
}

// Reached from chooseModelAndRun after a wait, during which another rename may have started or
// edits been closed. The conditions are therefore tested here even though requestSmartRename has
// made its own checks.
void Renaming::runSmartRename(const std::optional<QSet<QString>> &cardIds, std::shared_ptr<ModelProvider> provider)
{
    assertGuiThread();
    if (m_renameTask || m_renameProposal || !m_gate.orderChangeAvailability().isAvailable())
        return;
    // A scope without a file asks nothing.
    if (m_host.publishedSnapshot().cards.isEmpty() || (cardIds && cardIds->isEmpty()))
        return;
    // Cleared at the start because publishSmartAnswer does not clear them when it assigns a
    // proposal.
    setRenameApplyFailedCount(0);
    setRenameError(std::nullopt);
    // Taken back by publishSmartAnswer, or by cancelRenameProposal when the user gives up first.
    setRenameProgress(true);
    setRenameGeneration(m_renameGeneration + 1);
    startProposal(ProposalRequest{.decision = RenameProposalProducer::Decision::smart(cardIds),
                                  .provider = std::move(provider),
                                  .generation = m_renameGeneration});
}

void Renaming::requestSmartRename(const QSet<QString> &cardIds)
{
    assertGuiThread();
    // The check of a single card applies only to a set of exactly one; larger sets go on without a
    // look at each card.
    if (!m_host.canBeginRename() || (cardIds.size() == 1 && !canRenameCard(*cardIds.cbegin())))
        return;
    // An empty set means no restriction and has to become nullopt here: runSmartRename reads
    // nullopt as the whole canvas, but returns at once on a set that is present and empty.
    const std::optional<QSet<QString>> scope = cardIds.isEmpty() ? std::nullopt : std::optional(cardIds);
    m_chooseFlow.start([scope](FlowSlot::Flow flow) { return chooseModelAndRun(flow, scope); });
}

QCoro::Task<void> Renaming::chooseModelAndRun(FlowSlot::Flow flow, std::optional<QSet<QString>> cardIds)
{
    std::shared_ptr<Renaming> self = flow.resume<Renaming>();
    if (!self)
        co_return;
    // Choosing may read the preferences and the keychain.
    auto choosing = flow.run(NamedPools::userInitiated(),
                             [choose = self->m_space.services().chooseModels] { return chosenTextModel(choose); });
    self.reset();
    std::optional<std::shared_ptr<ModelProvider>> provider = co_await choosing;
    self = flow.resume<Renaming>();
    // No result means the choice was abandoned, and no rename begins. Until this point neither
    // m_renameTask nor the progress was set.
    if (!provider || !self)
        co_return;
    self->runSmartRename(cardIds, std::move(*provider));
}

void Renaming::startProposal(ProposalRequest request)
{
    // These are taken together on the GUI thread at the start, so the worker sees one fixed
    // snapshot even if the canvas is published anew meanwhile.
    request.db = m_space.db();
    request.sessionId = m_space.sessionId();
    request.snapshot = m_host.publishedSnapshot();
    request.interfaceAnchor = interfaceLanguageAnchor();
    // runProposal takes the request by value, so its coroutine frame holds its own copy and does
    // not depend on the lambda's.
    setRenameTask(m_proposalFlow.start(
        [request = std::move(request)](FlowSlot::Flow flow) { return runProposal(flow, request); }));
}

// Runs off the GUI thread and uses only its arguments. No exception of the anchor read, the name
// read or the producer leaves it: the first ends the run, the second costs only the name, and the
// third is handed back in the result.
Renaming::ProducedProposal Renaming::produceOnWorker(const ProposalRequest &request, std::stop_token stop)
{
    ProducedProposal produced;
    const SessionStore store(request.db);
    RenameProposalProducer::Context context;
    try {
        context.languageAnchor = predictedAnchor(store, request.interfaceAnchor);
    } catch (...) {
        logCaught();
        produced.anchorUnreadable = true;
        return produced;
    }
    try {
        context.spaceName = store.session(request.sessionId).name;
    } catch (...) {
        logCaught(); // the model is asked without the space's name
    }
    context.items = RenameItems::read(request.db, request.snapshot, request.decision.cardIds);
    // Returning before the producer is called means that an empty scope never reaches the model.
    if (context.items.isEmpty())
        return produced;
    context.provider = request.provider;
    try {
        // The stop token goes along so that a cancel can reach a call already under way.
        produced.proposal = RenameProposalProducer::produce(request.decision, context, std::move(stop));
    } catch (...) {
        logCaught();
        // Kept as a pointer because the wording is chosen later, on the GUI thread, by
        // renameFailureOf.
        produced.error = std::current_exception();
    }
    return produced;
}

QCoro::Task<void> Renaming::runProposal(FlowSlot::Flow flow, ProposalRequest request)
{
    // The flow resumes while the part lives; the captured generation, the cancel flag and the edit gate decide
    // below whether the answer still counts.
    auto producing = flow.run(
        NamedPools::userInitiated(),
        [request, stop = flow.stopToken()] { return produceOnWorker(request, stop); },
        FlowSlot::Resume::WhileOwnerLives);
    const std::optional<ProducedProposal> produced = co_await producing;
    const std::shared_ptr<Renaming> self = flow.resume<Renaming>(FlowSlot::Resume::WhileOwnerLives);
    // An answer that no longer counts is dropped before either publishing method runs. Task,
    // progress and proposal stay untouched, as they may already belong to a newer rename.
    if (!produced || !self || flow.isCancelled() || request.generation != self->m_renameGeneration
        || !self->m_gate.orderChangeAvailability().isAvailable())
        co_return;
    if (request.decision.toolId == RenameProposalProducer::smartToolId)
        self->publishSmartAnswer(*produced);
    else
        self->publishTemplateAnswer(*produced);
}

void Renaming::publishTemplateAnswer(const ProducedProposal &produced)
{
    // Emptied before the result is looked at, so a failed or empty run also leaves the way free
    // for another try.
    setRenameTask({});
    // A failed template run was logged on the worker; the input stays open for another try.
    if (!produced.proposal || !renameProposalHasContent(*produced.proposal))
        return;
    presentRenameProposal(*produced.proposal);
    // The input closes only once there is a proposal to take its place.
    setRenameInput(std::nullopt);
}

// Clears the count and the error left by an earlier rename, so they do not stand beside the new
// proposal.
void Renaming::presentRenameProposal(const RenameProposal &proposal)
{
    assertGuiThread();
    setRenameApplyFailedCount(0);
    setRenameError(std::nullopt);
    assignRenameProposal(proposal);
}

void Renaming::publishSmartAnswer(const ProducedProposal &produced)
{
    // An error wins over a proposal. With neither, as for a scope without items, the run ends
    // without a message.
    if (produced.error)
        setRenameError(CanvasFeedbackLocalization::smartRenameError(renameFailureOf(produced.error)));
    else if (produced.proposal && renameProposalHasContent(*produced.proposal))
        assignRenameProposal(*produced.proposal);
    // Reached in all three cases; a task left set would make the guards refuse the next rename.
    setRenameProgress(false);
    setRenameTask({});
}

// Editing and cancelling -------------------------------------------------------------------------------------------

void Renaming::updateRenameEntry(const QString &fileRefId, const QString &newName)
{
    assertGuiThread();
    // While its plan runs, the proposal is what the run will reduce.
    if (!m_renameProposal || m_renameApplyInFlight)
        return;
    // The change is made on a copy and assigned as a whole, so it goes through
    // assignRenameProposal like every other change of the proposal here.
    RenameProposal edited = *m_renameProposal;
    const auto entry = std::find_if(edited.entries.begin(), edited.entries.end(),
                                    [&fileRefId](const RenameProposal::RenameEntry &e) { return e.fileRefId == fileRefId; });
    // An id the proposal does not hold changes nothing.
    if (entry == edited.entries.end())
        return;
    // Kept as typed: the resolution and the plan clean it.
    entry->newName = newName;
    assignRenameProposal(edited);
}

void Renaming::cancelRenameProposal()
{
    assertGuiThread();
    if (m_renameTask)
        m_renameTask.cancel();
    // A model call on its worker is stopped at once.
    m_proposalFlow.cancel();
    // While the model is still being chosen there is no rename task to cancel. Without this line
    // the choice would finish and start a rename the user had just called off.
    m_chooseFlow.cancel();
    setRenameTask({});
    // Makes any answer still on its way stale, the manual recheck's included, since both flows
    // compare their captured number with this one.
    setRenameGeneration(m_renameGeneration + 1);
    // Also allowed while a plan runs: acceptRenameProposal finds no proposal after the run and
    // does not bring it back.
    assignRenameProposal(std::nullopt);
    setRenameProgress(false);
    setRenameApplyFailedCount(0);
    setRenameError(std::nullopt);
}

} // namespace zelvo
