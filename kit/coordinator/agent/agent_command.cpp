/*
 * Runs a typed instruction through the agent loop in stages, each of which may suspend: a model is
 * chosen on a worker, the inputs are gathered from the published snapshot and the database, and
 * the loop runs on them. The object can be deleted during any wait, so a guarded pointer is
 * checked before members are used again, and what the last stage needs is copied into its frame.
 * The block target is read before the inputs are made and recorded again once they are known. Each
 * run that ends normally or with a standard exception is logged with its steps.
 */
#include "kit/coordinator/agent/agent_command.h"

#include "kit/agent/read_tool_registry.h"
#include "kit/agent/router_error.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/resolve_context_facts.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/text_model_choice.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "kit/tools/tool_registry.h"
#include "kit/base/pooled_run.h"

#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace zelvo {

AgentCommand::AgentCommand(const SpaceContext &space, std::unique_ptr<Host> host, TraceLog traceLog,
                           QObject *parent)
    : QObject(parent), m_space(space), m_host(std::move(host)), m_traceLog(std::move(traceLog))
{
    // Both are used later without a check, so a caller must pass a host and a log that can be
    // called.
    Q_ASSERT(m_host && m_traceLog);
}

AgentCommand::~AgentCommand()
{
    // A run awaiting its model ends cancelled; its frame no longer reaches this object.
    m_stop.request_stop();
}

QList<GroupRecord> AgentCommand::sortedGroups(QList<GroupRecord> groups)
{
    std::sort(groups.begin(), groups.end(), [](const GroupRecord &a, const GroupRecord &b) {
        // Names compare by character code, so capitals come first: "Zoo" stands before "apple".
        if (a.name != b.name)
            return a.name < b.name;
        // std::sort does not keep the order of equal elements. Two groups named "Photos" with ids
        // g1 and g2 would have no certain order without this, and the prompt could differ between
        // runs.
        return a.id < b.id;
    });
    return groups;
}

// Keeps the order it is given and does not sort, so callers pass the result of sortedGroups.
QList<RouterGroupContext> AgentCommand::groupContexts(const QList<GroupRecord> &sortedGroups,
                                                      const std::optional<QString> &selectedBlockId)
{
    QList<RouterGroupContext> contexts;
    contexts.reserve(sortedGroups.size());
    for (const GroupRecord &group : sortedGroups) {
        RouterGroupContext context;
        context.name = group.name;
        context.note = group.note;
        context.summary = group.summary;
        context.isCalendar = group.kind == GroupRecord::Kind::Calendar;
        if (group.kind != GroupRecord::Kind::Plain) {
            context.blockId = group.id;
            // A block may have no configuration yet; it then keeps its id and simply has no
            // stages.
            if (group.blockConfig) {
                for (const BlockConfig::Stage &stage : group.blockConfig->stages)
                    context.stages.append(RouterStageContext{stage.id, stage.name});
            }
            // With no block selected the comparison is false for every group, so at most the one
            // with the matching id is marked.
            context.isSelected = selectedBlockId == group.id;
        }
        contexts.append(std::move(context));
    }
    return contexts;
}

QString AgentCommand::outcomeText(const AgentOutcome &outcome)
{
    if (const RouterDecision *decision = outcome.decisionValue())
        return QStringLiteral("decision(%1)").arg(QString::fromStdString(decision->toJson().dump()));
    if (outcome.answeredValue())
        return QStringLiteral("answered");
    // Neither a decision nor an answer is left, so the run ended without a result.
    return QStringLiteral("exhausted");
}

QCoro::Task<AgentInputs> AgentCommand::makeAgentInputs(std::optional<QSet<QString>> selectionOverride,
                                                       std::optional<std::optional<QString>> selectedBlockOverride)
{
    assertOnGuiThread("AgentCommand");
    // Everything of the snapshot is taken now, so the run sees the space as it was when the instruction was given.
    const CanvasSnapshot &snapshot = m_host->publishedSnapshot();
    const QList<GroupRecord> groups = sortedGroups(snapshot.groups);
    // The outer optional says whether a target was given, the inner one which. A given target of
    // none is taken as it is, and the selection is not asked; only an absent override falls back
    // to the block of the selection.
    const std::optional<QString> selectedBlockId =
        selectedBlockOverride ? *selectedBlockOverride : m_host->currentSelectedBlockId(selectionOverride);
    QList<RouterGroupContext> contexts = groupContexts(groups, selectedBlockId);
    QList<FileRefRecord> records = canvasVisibleRecords(snapshot);
    const QList<CardRecord> cards = snapshot.cards;
    const int selectionCount = int(m_host->selectedFileRefIds(selectionOverride).size());
    // Milliseconds widened to nanoseconds: 1,500 ms becomes 1,500,000,000 ns. The precision stays
    // that of a millisecond.
    const qint64 nowNs = m_space.services().clock->now().toMSecsSinceEpoch() * 1'000'000;

    // The understanding is one read of the database, made on a worker.
    QFuture<QHash<QString, UnderstandingFacts>> reading =
        runPooled(NamedPools::userInitiated(), [db = m_space.db(), records] {
            return understandingFacts(SessionStore(db), records);
        });
    const QHash<QString, UnderstandingFacts> understandings = co_await reading;
    // Uses only locals of the frame. This object may have been deleted during the read, and the
    // caller checks for that only after this returns.
    co_return AgentInputs{ReadContext::make(records, understandings, groups, cards, nowNs), std::move(contexts),
                          selectionCount, selectedBlockId};
}

QCoro::Task<AgentResult> AgentCommand::agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                                    StepCallback onStep, SendCallback onSend)
{
    assertOnGuiThread("AgentCommand");
    // Choosing may read the preferences and the keychain.
    QFuture<std::shared_ptr<ModelProvider>> choosing = runPooled(
        NamedPools::userInitiated(), [choose = m_space.services().chooseModels] { return chosenTextModel(choose); });
    const QPointer<AgentCommand> self(this);
    std::shared_ptr<ModelProvider> provider = co_await choosing;
    // Must stand before the next call, which is a member call on an object that may have gone
    // while the model was being chosen.
    if (!self)
        throw ModelRequestCancelled();
    QCoro::Task<AgentResult> running = agentCommand(std::move(utterance), std::move(selectionOverride),
                                                    std::move(provider), std::move(onStep), std::move(onSend));
    co_return co_await running;
}

QCoro::Task<AgentResult> AgentCommand::agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                                    std::shared_ptr<ModelProvider> provider, StepCallback onStep,
                                                    SendCallback onSend)
{
    assertOnGuiThread("AgentCommand");
    // Checked before anything is recorded, so a run without a model leaves the block target as it
    // was.
    if (!provider)
        throw RouterError::providerUnavailable();

    // The block the instruction is about: the target left for this very instruction (or by the search entry,
    // which names none) holds, even when it is no block; a target left for another instruction is ignored.
    std::optional<std::optional<QString>> blockOverride;
    // A target left for "sort by date" counts only for that very text, and one without a text
    // counts for any instruction. If neither fits, the override stays absent and the block comes
    // from the selection.
    if (const OptNLBlockTargetFlight &flight = m_host->nlBlockTargetFlight();
        flight && (!flight->utterance || *flight->utterance == utterance))
        blockOverride = flight->selectedBlockId;

    const QPointer<AgentCommand> self(this);
    QCoro::Task<AgentInputs> making = makeAgentInputs(selectionOverride, blockOverride);
    AgentInputs inputs = co_await making;
    if (!self)
        throw ModelRequestCancelled();
    // Replaces the earlier target with the block this run really used, under its own text. The
    // same instruction given again while this target stands thus resolves to the same block.
    m_host->recordNLBlockTargetFlight(NLBlockTargetFlight{utterance, inputs.selectedBlockId});

    // A copy, as it is moved into the loop below and later runs need the member intact. A clock
    // set beforehand is kept; otherwise the space's clock is used.
    AgentLoop::Options options = m_loopOptions;
    if (!options.clock)
        options.clock = m_space.services().clock;
    const CanonicalLanguage anchor = m_host->queryAnchor();
    const AgentLoop loop(std::move(provider), ToolRegistry::builtins(), ReadToolRegistry::builtins(), anchor,
                         LocaleProvider::followingUI(anchor), std::move(options));

    // The frame keeps what it needs after the space may have gone: the log, and the steps taken so far.
    const TraceLog traceLog = m_traceLog;
    QList<AgentStep> trace;
    // Holds the trace by reference, which works because the trace lives in this frame and the
    // frame waits for the loop to end. The caller's callback may be empty, hence the check.
    AgentLoop::StepCallback collect = [&trace, onStep = std::move(onStep)](const AgentStep &step) {
        trace.append(step);
        if (onStep)
            onStep(step);
    };
    std::optional<AgentResult> result;
    std::exception_ptr failure;
    try {
        // The stop token is taken before the wait and shares its state with the source, so the
        // loop can still see the stop after this object is gone.
        QCoro::Task<AgentResult> running =
            loop.run(utterance, std::move(inputs.groups), inputs.selectionCount, std::move(inputs.context),
                     std::move(collect), std::move(onSend), inputs.selectedBlockId, m_stop.get_token());
        result = co_await running;
    } catch (const std::exception &error) {
        // There is no result to take steps from after a failure, so the ones collected along the
        // way are logged. It uses the frame's copy of the log, as the member may no longer exist.
        traceLog(utterance, QStringLiteral("error(%1)").arg(QString::fromUtf8(error.what())), trace);
        failure = std::current_exception();
    }
    // Rethrows the very exception that was caught, with its own type, so callers can still tell a
    // cancelled run from another error.
    if (failure)
        std::rethrow_exception(failure);
    traceLog(utterance, outcomeText(result->outcome), result->trace);
    co_return std::move(*result);
}

} // namespace zelvo
