#include "kit/agent_loop/agent_loop.h"

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "kit/agent/agent_trace_localization.h"
#include "kit/agent/agent_turn.h"
#include "kit/agent/commit_flag.h"
#include "kit/agent/router_error.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent_loop/language_recognizer.h"
#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <variant>

// Raw replies and read results go to debug messages, which stay off unless the rules turn them on.
Q_LOGGING_CATEGORY(lcAgentLoop, "ai.zelvo.app.agent-loop", QtInfoMsg)

namespace zelvo {

// Named rather than anonymous: the coroutine frames below hold these types.
namespace agent_loop_detail {

void throwIfAgentRunStopped(const std::stop_token &stop)
{
    if (stop.stop_requested())
        throw ModelRequestCancelled();
}

/// What a piece of pooled work gave: its value or what it threw.
template<typename Value>
struct AgentPoolOutcome
{
    std::optional<Value> value;
    std::exception_ptr error;
};

/// Runs `work` on the agent's pool and hands back its value, or rethrows on the awaiting thread what it threw.
template<typename Value>
QCoro::Task<Value> onAgentPool(std::function<Value()> work)
{
    QFuture<AgentPoolOutcome<Value>> future = runPooled(NamedPools::userInitiated(), [work = std::move(work)] {
        AgentPoolOutcome<Value> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            qCDebug(lcAgentLoop, "agent work failed, passed to the run: %s", qUtf8Printable(describeCaughtException()));
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    AgentPoolOutcome<Value> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

/// The stop of one request: the run's stop or the request's deadline, whichever comes first.
struct AgentRequestStop
{
    std::stop_source source;
    std::atomic<bool> deadlinePassed{false};
};

/// Cancels a scheduled deadline when the request is over, however it ended.
struct AgentDeadlineGuard
{
    std::shared_ptr<Clock> clock;
    Clock::TimerId timer = 0;

    ~AgentDeadlineGuard() { clock->cancel(timer); }
};

/// What the agent's pool makes of one reply.
struct AgentDecodedReply
{
    std::optional<AgentTurn> turn;
    /// A final answer or refusal whose text must be redone in English.
    bool wrongLanguage = false;
    /// An answer's message, sanitized and cut.
    QString answerMessage;
};

/// What the agent's pool makes of one read call.
struct AgentReadOutcome
{
    bool paramsRejected = false;
    ReadToolResult result;
    bool sendsContent = false;
    QSet<QString> disclosed;
    QString paramsJSON;
};

/// What one reply asks of the run.
struct AgentReplyVerdict
{
    struct Repair
    {
        QString text;
        /// Set for a language repair: whether the reply under repair is an answer (otherwise a refusal).
        std::optional<bool> languageOfAnswer;
    };
    struct Read
    {
        const ReadTool *tool = nullptr;
        AgentTurn::ToolCall call;
    };
    std::variant<Repair, Read, AgentOutcome> value;
};

/// The final's text whose language is judged: an answer's message or a refusal's reason; none for an `invoke`.
const QString *agentFinalText(const AgentTurn &turn)
{
    const FinalTurn *final = turn.finalValue();
    if (!final)
        return nullptr;
    if (const FinalTurn::Answer *answer = final->answerValue())
        return &answer->message;
    if (const RouterDecision::Unsupported *refusal = final->decisionValue()->unsupportedValue())
        return &refusal->reason;
    return nullptr;
}

bool agentTurnIsKindUnderRepair(const AgentTurn &turn, bool answer)
{
    const FinalTurn *final = turn.finalValue();
    if (!final)
        return false;
    return answer ? final->answerValue() != nullptr
                  : final->decisionValue() && final->decisionValue()->unsupportedValue();
}

AgentDecodedReply decodeAgentReply(const QString &reply, const QStringList &originalNames,
                                   LLMOutputLanguage outputLanguage, const LanguageRecognizer &recognizer)
{
    AgentDecodedReply decoded;
    try {
        decoded.turn = AgentTurn::decode(reply);
    } catch (const StrictJsonError &error) {
        // The description stays in the log; the model only ever sees the fixed repair text.
        qCDebug(lcAgentLoop, "reply refused: %s", error.what());
        return decoded;
    }
    if (const QString *text = agentFinalText(*decoded.turn))
        decoded.wrongLanguage =
            AgentLoop::needsResponseLanguageCorrection(*text, originalNames, outputLanguage, recognizer);
    if (const FinalTurn *final = decoded.turn->finalValue(); final && final->answerValue())
        decoded.answerMessage = AgentSanitize::clip(final->answerValue()->message, AgentLimits::messageClip);
    return decoded;
}

AgentReadOutcome runAgentReadTool(const ReadTool &tool, const ToolParams &params, const ReadContext &context)
{
    AgentReadOutcome outcome;
    try {
        outcome.result = tool.result(params, context);
    } catch (const StrictJsonError &error) {
        qCDebug(lcAgentLoop, "read parameters refused: %s", error.what());
        outcome.paramsRejected = true;
        return outcome;
    }
    outcome.sendsContent = tool.sendsContent(params);
    outcome.disclosed = tool.disclosedRefIds(params, outcome.result.text);
    outcome.paramsJSON = AgentPrompt::canonicalJSON(params);
    return outcome;
}

/// The repair state of one cycle.
struct AgentCycleRepair
{
    bool used = false;
    QString text;
    std::optional<QString> previousFinal;
    bool previousFinalWasAnswer = false;

    /// Spends the cycle's one repair on `repair`, or ends the run with the reply that needed a second one.
    void spend(const AgentReplyVerdict::Repair &repair, const QString &reply)
    {
        if (used)
            throw RouterError::undecodable(reply);
        used = true;
        text = repair.text;
        if (repair.languageOfAnswer) {
            previousFinal = reply;
            previousFinalWasAnswer = *repair.languageOfAnswer;
        }
    }
};

} // namespace agent_loop_detail

using namespace agent_loop_detail;

AgentLoop::AgentLoop(std::shared_ptr<ModelProvider> provider, ToolRegistry registry, ReadToolRegistry readRegistry,
                     CanonicalLanguage languageAnchor, std::optional<LocaleProvider> responseLocale, Options options)
    : m_provider(std::move(provider)), m_registry(std::move(registry)), m_readRegistry(std::move(readRegistry)),
      m_languageAnchor(languageAnchor),
      m_responseLocale(responseLocale ? *responseLocale : LocaleProvider::followingUI(languageAnchor)),
      m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = Clock::system();
    if (!m_options.recognizer)
        m_options.recognizer = LanguageRecognizer::platform();
    Q_ASSERT(m_options.requestDeadline.count() > 0);
}

QStringList AgentLoop::originalNames(const QList<RouterGroupContext> &groups, const ReadContext &context)
{
    QStringList names;
    names.reserve(groups.size() + context.records.size() * 4);
    for (const RouterGroupContext &group : groups)
        names.append(group.name);
    for (const FileRefRecord &record : context.records) {
        names.append(record.originalPath);
        names.append(record.currentPath);
        names.append(QFileInfo(record.originalPath).fileName());
        names.append(QFileInfo(record.currentPath).fileName());
    }
    return names;
}

bool AgentLoop::needsResponseLanguageCorrection(const QString &text, const QStringList &originalNames,
                                                LLMOutputLanguage outputLanguage,
                                                const LanguageRecognizer &recognizer)
{
    if (outputLanguage != LLMOutputLanguage::English)
        return false;
    QString rest = text;
    for (const QString &name : originalNames) {
        if (!name.isEmpty())
            rest.remove(name);
    }
    static const QRegularExpression quoted[] = {
        QRegularExpression(QStringLiteral("`[^`]*`")),
        QRegularExpression(QStringLiteral("\"[^\"]*\"")),
        QRegularExpression(QStringLiteral("「[^」]*」")),
        QRegularExpression(QStringLiteral("《[^》]*》")),
    };
    for (const QRegularExpression &pattern : quoted)
        rest.remove(pattern);
    qsizetype ideographs = 0;
    for (const char32_t scalar : rest.toUcs4()) {
        if (scalar >= 0x4E00 && scalar <= 0x9FFF)
            ++ideographs;
    }
    if (ideographs < 12)
        return false;
    return LanguageRecognizer::isChinese(recognizer.dominantLanguage(rest));
}

namespace agent_loop_detail {

/// What the loop's configuration and one run's fixed inputs are, copied into the run's frame.
struct AgentRunSetup
{
    std::shared_ptr<ModelProvider> provider;
    ToolRegistry registry;
    ReadToolRegistry readRegistry;
    LocaleProvider responseLocale;
    AgentLoop::Options options;
    std::shared_ptr<const ReadContext> context;
    AgentPromptInputs prompt;
    QStringList originalNames;
};

/// What a reply asks of the run (step 8 of a cycle), decided on the GUI thread from the pool's decoding.
AgentReplyVerdict judgeAgentReply(const AgentRunSetup &setup, const AgentDecodedReply &decoded,
                                  const AgentCycleRepair &repair, const QList<AgentStep> &trace, const QString &reply)
{
    if (!decoded.turn)
        return {AgentReplyVerdict::Repair{AgentPrompt::unparseableRepair(), std::nullopt}};
    const AgentTurn &turn = *decoded.turn;
    // A reply under language repair must be a final of the same kind.
    if (repair.previousFinal && !agentTurnIsKindUnderRepair(turn, repair.previousFinalWasAnswer))
        throw RouterError::undecodable(reply);
    if (const AgentTurn::ToolCall *call = turn.toolCallValue()) {
        const ReadTool *tool = setup.readRegistry.tool(call->toolId);
        if (!tool)
            throw RouterError::unknownTool(call->toolId);
        if (trace.size() >= AgentLimits::maxReadCalls)
            return {AgentOutcome::exhausted(AgentTraceLocalization::exhaustedMessage(trace))};
        return {AgentReplyVerdict::Read{tool, *call}};
    }
    const FinalTurn &final = *turn.finalValue();
    if (decoded.wrongLanguage)
        return {AgentReplyVerdict::Repair{AgentPrompt::languageRepair(), final.answerValue() != nullptr}};
    if (final.answerValue()) {
        if (trace.isEmpty())
            return {AgentReplyVerdict::Repair{AgentPrompt::ungroundedAnswerRepair(), std::nullopt}};
        return {AgentOutcome::answered(decoded.answerMessage)};
    }
    const RouterDecision &decision = *final.decisionValue();
    if (const RouterDecision::Invoke *invoke = decision.invokeValue(); invoke && !setup.registry.tool(invoke->toolId))
        throw RouterError::unknownTool(invoke->toolId);
    return {AgentOutcome::decision(decision)};
}

/// One model request (steps 6 and 7 of a cycle): the reply text, or the run's error once `onSend` has been told.
QCoro::Task<QString> sendAgentRequest(const AgentRunSetup &setup, AgentPromptInputs inputs,
                                      const AgentLoop::SendCallback &onSend, std::stop_token stop)
{
    throwIfAgentRunStopped(stop);
    inputs.token = AgentPrompt::newBoundaryToken();
    // Tasks and their work are named before they are awaited: no temporary with a destructor lives across a
    // suspension, which this compiler's coroutines mishandle.
    std::function<std::pair<QString, QString>()> building = [inputs, readRegistry = setup.readRegistry,
                                                             registry = setup.registry] {
        return std::pair(AgentPrompt::systemText(inputs, readRegistry, registry), AgentPrompt::userText(inputs));
    };
    QCoro::Task<std::pair<QString, QString>> built = onAgentPool(std::move(building));
    const std::pair<QString, QString> texts = co_await std::move(built);
    const ModelRequest request =
        ModelRequest::make(texts.first, texts.second, true, {}, 0.0, ModelReasoningIntent::Agent,
                           ModelFeatureTag::Agent, setup.responseLocale);
    const auto flag = std::make_shared<CommitFlag>();
    // The deadline counts from the send, whatever arrives meanwhile: a reply trickled in byte by byte ends too.
    const auto requestStop = std::make_shared<AgentRequestStop>();
    const std::stop_callback forwardStop(stop, [requestStop] { requestStop->source.request_stop(); });
    const AgentDeadlineGuard deadline{
        setup.options.clock, setup.options.clock->schedule(setup.options.requestDeadline, [requestStop] {
            requestStop->deadlinePassed = true;
            requestStop->source.request_stop();
        })};
    std::optional<QString> reply;
    std::exception_ptr failure;
    try {
        ModelProvider::CommitCallback commit = [flag] { flag->value = true; };
        QCoro::Task<QString> sending = setup.provider->complete(request, std::move(commit),
                                                                requestStop->source.get_token());
        reply = co_await std::move(sending);
    } catch (...) {
        qCDebug(lcAgentLoop, "model request failed: %s", qUtf8Printable(describeCaughtException()));
        failure = std::current_exception();
    }
    if (flag->value && !inputs.trace.isEmpty() && onSend)
        onSend(inputs.trace);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ModelProviderError &error) {
            throwIfAgentRunStopped(stop);
            throw RouterError::transport(error);
        } catch (const ModelRequestCancelled &) {
            if (!stop.stop_requested() && requestStop->deadlinePassed)
                throw RouterError::transport(ModelProviderError::network(modelRequestTimedOutText()));
            throw;
        }
    }
    throwIfAgentRunStopped(stop);
    qCDebug(lcAgentLoop).noquote() << "reply:" << *reply;
    co_return std::move(*reply);
}

/// Makes the step of a read call, or answers the repair its parameters need (step 8.4 past the budget check).
QCoro::Task<std::optional<AgentStep>> runAgentReadStep(const AgentRunSetup &setup, AgentReplyVerdict::Read read,
                                                        int index, std::stop_token stop)
{
    std::function<AgentReadOutcome()> reading = [tool = read.tool, params = read.call.params, context = setup.context] {
        return runAgentReadTool(*tool, params, *context);
    };
    QCoro::Task<AgentReadOutcome> task = onAgentPool(std::move(reading));
    const AgentReadOutcome outcome = co_await std::move(task);
    if (outcome.paramsRejected)
        co_return std::nullopt;
    throwIfAgentRunStopped(stop);
    qCDebug(lcAgentLoop).noquote() << "read" << read.call.toolId << "gave:" << outcome.result.text;
    AgentStep step;
    step.index = index;
    step.toolId = read.call.toolId;
    step.displayName = read.tool->metadata().presentationDisplayName();
    step.paramsJSON = outcome.paramsJSON;
    step.resultText = outcome.result.text;
    step.undeterminedRefIds = outcome.result.undeterminedRefIds;
    step.sendsContent = outcome.sendsContent;
    step.disclosedRefIds = outcome.disclosed;
    co_return step;
}

} // namespace agent_loop_detail

QCoro::Task<AgentResult> AgentLoop::run(QString instruction, QList<RouterGroupContext> groups, int selectionCount,
                                        ReadContext context, StepCallback onStep, SendCallback onSend,
                                        std::optional<QString> selectedBlockId, std::stop_token stop) const
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    Q_ASSERT(selectionCount >= 0);
    // Copies: the run must not reach back into the loop value once it has suspended.
    AgentRunSetup setup{m_provider, m_registry, m_readRegistry, m_responseLocale, m_options,
                        std::make_shared<const ReadContext>(std::move(context)), {}, {}};
    if (!setup.provider || !setup.provider->isAvailable())
        throw RouterError::providerUnavailable();

    // The fixed part of every request: the block only when some group carries it.
    if (selectedBlockId
        && std::none_of(groups.cbegin(), groups.cend(),
                        [&](const RouterGroupContext &group) { return group.blockId == selectedBlockId; }))
        selectedBlockId.reset();
    setup.prompt.instruction = std::move(instruction);
    setup.prompt.now = setup.context->now;
    setup.prompt.timeZone = setup.options.timeZone;
    setup.prompt.selectionCount = selectionCount;
    setup.prompt.selectedBlockId = selectedBlockId;
    setup.prompt.languageAnchor = m_languageAnchor;
    std::function<QStringList()> naming = [groups, context = setup.context] {
        return AgentLoop::originalNames(groups, *context);
    };
    QCoro::Task<QStringList> named = onAgentPool(std::move(naming));
    setup.originalNames = co_await std::move(named);
    setup.prompt.groups = std::move(groups);

    QList<AgentStep> trace;
    for (;;) {
        throwIfAgentRunStopped(stop);
        AgentCycleRepair repair;
        for (;;) {
            AgentPromptInputs inputs = setup.prompt;
            inputs.trace = trace;
            inputs.repairText = repair.text;
            inputs.previousFinal = repair.previousFinal;
            QCoro::Task<QString> sending = sendAgentRequest(setup, std::move(inputs), onSend, stop);
            const QString reply = co_await std::move(sending);
            std::function<AgentDecodedReply()> decoding = [reply, names = setup.originalNames,
                                                           language = setup.responseLocale.outputLanguage,
                                                           recognizer = setup.options.recognizer] {
                return decodeAgentReply(reply, names, language, *recognizer);
            };
            QCoro::Task<AgentDecodedReply> decodingTask = onAgentPool(std::move(decoding));
            const AgentDecodedReply decoded = co_await std::move(decodingTask);
            AgentReplyVerdict verdict = judgeAgentReply(setup, decoded, repair, trace, reply);
            if (AgentOutcome *outcome = std::get_if<AgentOutcome>(&verdict.value))
                co_return AgentResult{std::move(*outcome), trace};
            if (AgentReplyVerdict::Read *read = std::get_if<AgentReplyVerdict::Read>(&verdict.value)) {
                const ReadTool &tool = *read->tool;
                QCoro::Task<std::optional<AgentStep>> stepping =
                    runAgentReadStep(setup, std::move(*read), int(trace.size()) + 1, stop);
                std::optional<AgentStep> step = co_await std::move(stepping);
                if (step) {
                    trace.append(*step);
                    if (onStep)
                        onStep(trace.last());
                    break;
                }
                verdict.value = AgentReplyVerdict::Repair{AgentPrompt::paramsReminder(tool.metadata()), std::nullopt};
            }
            repair.spend(std::get<AgentReplyVerdict::Repair>(verdict.value), reply);
        }
    }
}

} // namespace zelvo
