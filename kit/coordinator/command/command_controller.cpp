// Producing commands of an open space: the gates of the space, the models and language the tool gets, the frozen
// picture of the space it reads, and the selection a later application acts on.

#include "kit/coordinator/command/command_controller.h"

#include "kit/agent/json_value.h"
#include "kit/base/clock.h"
#include "kit/base/pooled_run.h"
#include "kit/base/task_wait.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/command_bar/command_gate_error.h"
#include "kit/command_bar/command_pipeline.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/resolve_context_facts.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/skills/semantic_decision_router.h"
#include "kit/store/session_store.h"
#include "kit/tools/tool.h"
#include "kit/tools/tool_registry.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

namespace {

constexpr bool commandFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/command/command_fields.h"
#undef ZELVO_FIELD
};

const char *const commandOrganizeBusyText = QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再用命令调整组");

/// The pipeline of the built-in tools, shared by every command of the process (it keeps no state).
const CommandPipeline &builtInCommandPipeline()
{
    static const CommandPipeline pipeline;
    return pipeline;
}

/// The "groupId" text member of a parameter object, if it has one.
std::optional<QString> commandParamsGroupId(const ToolParams &params)
{
    const JSONValue::Object *members = params.json.objectValue();
    if (!members)
        return std::nullopt;
    const auto found = members->find(QStringLiteral("groupId"));
    if (found == members->end() || !found->second.stringValue())
        return std::nullopt;
    return *found->second.stringValue();
}

/// Whether the decision invokes the search tool. It needs no models, neither to run nor to reveal its hits, so its
/// produce does not choose them (a read of the key store at every keystroke) and keeps none for a later apply: the
/// canvas search runs between a command's produce and its apply, and that command keeps the models it was produced
/// with.
bool commandInvokesSearch(const RouterDecision &decision)
{
    const RouterDecision::Invoke *call = decision.invokeValue();
    return call && call->toolId == QLatin1String("search");
}

} // namespace

/// What produce reads on a worker: the models, the router and the language anchor; and the pipeline's answer (or
/// what it threw) when the tool ran there too.
struct CommandProduceWorkerReads
{
    SpaceModels models;
    std::shared_ptr<SemanticDecisionRouter> router;
    std::optional<CanonicalLanguage> anchor;
    std::exception_ptr anchorError;
    std::optional<Produced> produced;
    std::exception_ptr producedError;
};

namespace {

/// The context as the tool sees it: the anchor, the text model when the tool gets it, and the router that was read.
void commandFreezeContext(ResolveContext &context, const CommandProduceWorkerReads &reads, bool takesTextModel)
{
    if (reads.anchor)
        context.languageAnchor = *reads.anchor;
    if (takesTextModel)
        context.provider = reads.models.text;
    context.decisionRouter = reads.router;
}

} // namespace

struct CommandController::ProduceGate
{
    /// The tool gets the settings' text model.
    bool takesTextModel = false;
    /// The tool only computes over the frozen picture of the space (no model, no decision router, nothing it waits
    /// for), so it runs on the worker that reads the facts: its scope's predicate is judged over every file of the
    /// space and its result packed, which the GUI thread must not wait for (the search field at every keystroke).
    bool computesOnly = false;
    /// The anchor is the stored or interface language without the store's errors.
    bool anchorExempt = false;
};

CommandController::CommandController(std::unique_ptr<Host> host, QObject *parent)
    : QObject(parent), m_ownedHost(std::move(host)), m_host(*m_ownedHost)
{
    assertGuiThread();
    Q_ASSERT(m_ownedHost);
    // The coordinator owns the part as a child; its tasks only need to see when it is gone.
    m_self = std::shared_ptr<CommandController>(this, [](CommandController *) {});
}

CommandController::~CommandController() { m_self.reset(); }

bool CommandController::isObserved(Field field) { return commandFieldObserved[int(field)]; }

QString CommandController::fieldName(Field field) { return fieldTableName(field); }

// Gates ------------------------------------------------------------------------------------------------------------

CommandController::ProduceGate CommandController::produceGate(const RouterDecision &decision) const
{
    ProduceGate gate;
    const RouterDecision::Invoke *call = decision.invokeValue();
    if (!call)
        return gate;
    const std::shared_ptr<const Tool> tool = builtInCommandPipeline().registry().tool(call->toolId);
    if (tool && tool->metadata().effect == Effect::FsPlan) {
        if (const std::optional<QString> reason = m_host.fsPlanGateRejection())
            throw CommandGateError::rejected(*reason);
        gate.takesTextModel = true;
    }
    if (call->toolId == QLatin1String("smart-organize")) {
        // Stage placements for a flow block: the space must be free of other organizing and renaming.
        const std::optional<QString> groupId = commandParamsGroupId(call->params);
        const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
        const bool aimsAtFlowBlock = groupId && std::any_of(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                                            [&](const GroupRecord &group) {
                                                                return group.id == *groupId
                                                                    && group.kind == GroupRecord::Kind::Flow;
                                                            });
        if (aimsAtFlowBlock) {
            if (!m_host.acceptsEdits() || m_host.renameOrOrganizeBusy() || m_host.smartOrganizeTaskExists())
                throw CommandGateError::rejected(KitLocalization::text(commandOrganizeBusyText));
            gate.takesTextModel = true;
        }
    }
    gate.anchorExempt = tool && tool->metadata().languageAnchorExempt;
    // Smart organize alone asks the decision router, which may wait for a model.
    gate.computesOnly = tool && !gate.takesTextModel && call->toolId != QLatin1String("smart-organize");
    return gate;
}

// Producing --------------------------------------------------------------------------------------------------------

void CommandController::stampNLSearchIntent()
{
    assertGuiThread();
    setNLSearchFlight(NLSearchFlight{m_host.searchIntentSeq(), std::nullopt, std::nullopt});
    m_host.recordNLBlockTargetFlight(NLBlockTargetFlight{std::nullopt, m_host.currentSelectedBlockId()});
}

QCoro::Task<Produced> CommandController::produceCommand(RouterDecision decision, bool fillsNLSearchFlight,
                                                        std::optional<QSet<QString>> selectionOverride,
                                                        std::function<void(const SlotProposalProgress &)> slotProgress)
{
    assertGuiThread();
    // The natural-language path's search decision becomes the decision the flight's hits must come from.
    const bool invokesSearch = commandInvokesSearch(decision);
    if (fillsNLSearchFlight && invokesSearch && m_nlSearchFlight) {
        NLSearchFlight flight = *m_nlSearchFlight;
        flight.decision = decision;
        flight.selectionOverride = selectionOverride;
        setNLSearchFlight(flight);
    }
    const ProduceGate gate = produceGate(decision);
    const CanonicalLanguage exemptAnchor = m_host.queryAnchor();
    const std::optional<BlockTargetFlight> flight = m_host.blockTargetFlight();
    const QString utterance = flight && flight->utterance ? *flight->utterance : QString();
    const std::optional<QString> selectedBlockId = flight ? flight->selectedBlockId : std::nullopt;
    ResolveContext context = makeResolveContext(selectionOverride, nullptr, exemptAnchor, selectedBlockId, utterance,
                                                std::move(slotProgress), false);

    // The models and the router may read the keychain, the anchor and the stored facts the database: all on a worker.
    // So is the picture of the canvas drawn, from the published snapshot as it is now (its copy shares the data).
    const std::shared_ptr<DatabaseQueue> db = m_host.db();
    const QString sessionId = m_host.sessionId();
    const bool onWorker = gate.computesOnly;
    QFuture<std::pair<CommandProduceWorkerReads, ResolveContext>> reading = runPooled(
        NamedPools::userInitiated(),
        [db, sessionId, choose = invokesSearch ? std::function<SpaceModels()>() : m_host.modelChooser(),
         routerSource = m_routerSource ? m_routerSource : m_host.decisionRouterSource(),
         exempt = gate.anchorExempt, context = std::move(context), snapshot = m_host.publishedSnapshot(), onWorker,
         takesTextModel = gate.takesTextModel, decision]() mutable {
            describeCanvas(context, snapshot);
            CommandProduceWorkerReads reads;
            try {
                if (choose)
                    reads.models = choose();
            } catch (...) {
                logCaught(); // without a model the tools that need one say so
            }
            try {
                if (routerSource)
                    reads.router = routerSource();
            } catch (...) {
                logCaught(); // the tools decide without the router then
            }
            if (!exempt) {
                try {
                    reads.anchor = predictedAnchor(SessionStore(db));
                } catch (...) {
                    reads.anchorError = std::current_exception();
                }
            }
            readStoredFacts(context, db, sessionId);
            if (onWorker && !reads.anchorError) {
                commandFreezeContext(context, reads, takesTextModel);
                try {
                    reads.produced = waitForTask(builtInCommandPipeline().produce(decision, std::move(context)));
                } catch (...) {
                    reads.producedError = std::current_exception(); // thrown again on the GUI thread, unchanged
                }
            }
            return std::pair(std::move(reads), std::move(context));
        });
    // Nothing of this part is touched across a wait unless it is still there.
    const std::weak_ptr<CommandController> weak = m_self;
    std::pair<CommandProduceWorkerReads, ResolveContext> read = co_await reading;
    std::shared_ptr<CommandController> self = weak.lock();
    if (!self)
        throw CommandGateError::rejected(QString());
    CommandProduceWorkerReads &reads = read.first;
    ResolveContext &frozen = read.second;
    if (reads.anchorError)
        std::rethrow_exception(reads.anchorError);
    // Only a tool other than the search keeps the models it was produced with, for its apply.
    if (!invokesSearch && decision.invokeValue())
        self->m_modelsAtProduce = reads.models;
    self.reset();

    Produced produced;
    if (onWorker) {
        if (reads.producedError)
            std::rethrow_exception(reads.producedError);
        produced = std::move(*reads.produced);
    } else {
        commandFreezeContext(frozen, reads, gate.takesTextModel);
        // Named first: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<Produced> running = builtInCommandPipeline().produce(decision, std::move(frozen));
        produced = co_await std::move(running);
    }
    self = weak.lock();
    if (!self)
        co_return produced;
    self->captureProducedSelection(produced, decision, selectionOverride);
    co_return self->filteringUnactionableOpenTargets(std::move(produced));
}

void CommandController::captureProducedSelection(const Produced &produced, const RouterDecision &decision,
                                                 const std::optional<QSet<QString>> &selectionOverride)
{
    const auto *action = std::get_if<ImperativeAction>(&produced.result.value);
    if (!action)
        return;
    const QSet<QString> cardIds = selectionOverride ? *selectionOverride : m_host.selectedCardIds();
    if (const auto *organize = std::get_if<ImperativeAction::SmartOrganize>(&action->value)) {
        if (organize->fileRefIds)
            setSmartOrganizeSelectionAtProduce(ProducedSelection{*organize->fileRefIds, cardIds});
    } else if (const auto *relocate = std::get_if<ImperativeAction::Relocate>(&action->value)) {
        const RouterDecision::Invoke *call = decision.invokeValue();
        if (call && std::holds_alternative<ScopeSpec::CurrentSelection>(call->scope.value))
            setRelocateSelectionAtProduce(ProducedSelection{relocate->fileRefIds, cardIds});
        else
            setRelocateSelectionAtProduce(std::nullopt);
    }
}

// The context --------------------------------------------------------------------------------------------------------

ResolveContext CommandController::makeResolveContext(const std::optional<QSet<QString>> &selectionOverride,
                                                     std::shared_ptr<ModelProvider> provider,
                                                     CanonicalLanguage languageAnchor,
                                                     const std::optional<QString> &selectedBlockId,
                                                     const QString &utterance,
                                                     std::function<void(const SlotProposalProgress &)> slotProgress,
                                                     bool drawsCanvas) const
{
    assertGuiThread();
    ResolveContext context;
    context.selection = m_host.selectedFileRefIds(selectionOverride);
    context.now = m_host.clock().now().toMSecsSinceEpoch() * 1'000'000;
    context.provider = std::move(provider);
    context.languageAnchor = languageAnchor;
    context.selectedBlockId = selectedBlockId;
    context.utterance = utterance;
    context.slotProgress = std::move(slotProgress);
    if (drawsCanvas)
        describeCanvas(context, m_host.publishedSnapshot());
    return context;
}

void CommandController::describeCanvas(ResolveContext &context, const CanvasSnapshot &snapshot)
{
    context.records = canvasVisibleRecords(snapshot);

    // Groups: members one nesting level deep (own cards and those of direct children), collapse, the blocks' kinds, stages, names and notes.
    QHash<QString, QSet<QString>> directMembers;
    QHash<QString, int> cardsPerFile;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId)
            directMembers[*card.groupId].insert(card.fileRefId);
        ++cardsPerFile[card.fileRefId];
    }
    QHash<QString, QList<QString>> childrenOf;
    QSet<QString> blockIds;
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId)
            childrenOf[*group.parentId].append(group.id);
        context.groupCollapsed.insert(group.id, group.collapsed);
        if (group.kind == GroupRecord::Kind::Calendar)
            context.calendarBlockIds.insert(group.id);
        if (group.kind == GroupRecord::Kind::Flow)
            context.blockStages.insert(group.id, group.blockConfig ? group.blockConfig->stages
                                                                   : QList<BlockConfig::Stage>());
        if (isBlock(group.kind)) {
            context.blockNames.insert(group.id, group.name);
            blockIds.insert(group.id);
        }
        if (group.note)
            context.blockNotes.insert(group.id, *group.note);
    }
    for (const GroupRecord &group : snapshot.groups) {
        const auto children = childrenOf.constFind(group.id);
        if (children == childrenOf.cend()) {
            context.groupMembers.insert(group.id, directMembers.value(group.id));
            continue;
        }
        // The group's own cards count too: a split by a rule sorts every file of the group, its children's included.
        QSet<QString> members = directMembers.value(group.id);
        for (const QString &child : *children)
            members.unite(directMembers.value(child));
        context.groupMembers.insert(group.id, members);
    }

    // Placements in blocks, and the one group of a file shown by one card.
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId)
            continue;
        const bool alone = cardsPerFile.value(card.fileRefId) == 1;
        if (alone)
            context.cardGroups.insert(card.fileRefId, *card.groupId);
        if (!blockIds.contains(*card.groupId))
            continue;
        const SlotFacts facts{*card.groupId, card.slot};
        context.placements[card.fileRefId].append(facts);
        if (alone)
            context.slots.insert(card.fileRefId, facts);
    }
}

void CommandController::readStoredFacts(ResolveContext &context, const std::shared_ptr<DatabaseQueue> &db,
                                        const QString &sessionId)
{
    const SessionStore store(db);
    try {
        context.spaceName = store.session(sessionId).name;
    } catch (const std::exception &error) {
        logCoordinatorError(error); // the tools name no space then
        context.spaceName.clear();
    }
    context.understandings = understandingFacts(store, context.records);
}

} // namespace zelvo
