// The life of one typed instruction: lift-off, the agent's steps as progress, and the outcome turned into the next
// state. At every point where the flight waits it checks afterwards that it is still the current flight; a flight
// that is not shows nothing of its own and only lets a pending disclosure reach the user.

#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_log.h"
#include "kit/command_bar/command_bar_model.h"

#include "kit/base/caught_exception.h"

namespace zelvo {
namespace {

using FlightTextKey = CommandAgentLocalization::Key;

QString flightText(FlightTextKey key, const QList<KitTextArgument> &arguments = {})
{
    return CommandAgentLocalization::format(key, arguments);
}

QString flightWithTrace(QString text, const QList<AgentStep> &trace)
{
    if (const std::optional<QString> line = CommandBarModel::traceSummaryLine(trace))
        text += QLatin1Char('\n') + *line;
    return text;
}

} // namespace

bool CommandBarModel::isCurrentFlight(qint64 generation) const
{
    return m_state.stateCase() == State::Case::Thinking && m_submitGeneration == generation
        && m_input == m_inFlightSubmittedInput;
}

std::optional<CommandBarModel::SubmitFlight> CommandBarModel::liftoff()
{
    // 1. A confirmation or a batch keeps Return; the same text already flying starts nothing again.
    switch (m_state.stateCase()) {
    case State::Case::Confirm:
    case State::Case::Understanding:
        return std::nullopt;
    case State::Case::Thinking:
        if (m_input == m_inFlightSubmittedInput)
            return std::nullopt;
        cancelInFlightThinkingWork();
        assignStateDirectly(State::idle());
        break;
    default:
        break;
    }
    // 2. The agent hears the trimmed text; staleness compares the field as typed.
    const QString utterance = m_input.trimmed();
    if (utterance.isEmpty())
        return std::nullopt;
    // 3.–8. A new generation, a clock stamp no earlier menu request passes, the snapshot, then thinking.
    assign(m_submitGeneration, m_submitGeneration + 1);
    assign(m_latestCommandStart, std::max(m_latestCommandStart, commandClock()));
    assign(m_inFlightSubmittedInput, m_input);
    assign(m_inFlightSelectionSnapshot, m_ops.snapshotSelection());
    m_ops.stampIntent();
    setState(State::thinking());
    return SubmitFlight{utterance, m_submitGeneration, m_inFlightSelectionSnapshot};
}

void CommandBarModel::submitNow()
{
    std::optional<SubmitFlight> flight = liftoff();
    if (!flight)
        return;
    RunningTask running;
    const QPointer<CommandBarModel> self(this);
    running.task = [](QPointer<CommandBarModel> model, SubmitFlight lifted) -> QCoro::Task<void> {
        if (model) {
            // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
            QCoro::Task<void> flying = model->fly(std::move(lifted));
            co_await flying;
        }
    }(self, std::move(*flight));
    // The flight before, if still running, is stale already: the generation moved on. Its coroutine frees itself.
    m_submitTask = std::move(running);
}

QCoro::Task<void> CommandBarModel::submit()
{
    std::optional<SubmitFlight> flight = liftoff();
    if (flight) {
        QCoro::Task<void> flying = fly(std::move(*flight));
        co_await flying;
    }
}

void CommandBarModel::cancelInFlightThinkingWork()
{
    if (m_submitTask)
        *m_submitTask->cancelled = true;
    if (m_understandTask)
        *m_understandTask->cancelled = true;
    assign(m_activeSlotRecompute, std::optional<qint64>());
    if (const std::optional<quint64> started = m_menuFlightStartedAt) {
        assign(m_menuFlightStartedAt, std::optional<quint64>());
        assign(m_latestCommandStart, std::max(m_latestCommandStart, *started + 1));
        m_ops.cancelMenuCommand(*started);
    }
}

QCoro::Task<void> CommandBarModel::fly(SubmitFlight flight)
{
    const QPointer<CommandBarModel> self(this);
    const qint64 generation = flight.generation;
    if (!isCurrentFlight(generation)) {
        abandon();
        co_return;
    }
    StepCallback onStep = [self, generation](const AgentStep &step) {
        if (!self || !self->isCurrentFlight(generation))
            return;
        self->setState(State::thinking(stepProgressLine(step, self->pendingDisclosedIds().size())));
    };
    SendCallback onSend = [self, generation](const QList<AgentStep> &steps) {
        if (!self)
            return;
        // Recorded whether or not the flight is current: the content went out all the same.
        self->recordDisclosure(generation, steps);
        if (self->isCurrentFlight(generation) && !steps.isEmpty())
            self->setState(State::thinking(stepProgressLine(steps.last(), self->pendingDisclosedIds().size())));
    };

    std::optional<AgentResult> result;
    std::exception_ptr failure;
    try {
        // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<AgentResult> running =
            m_ops.agent(flight.utterance, flight.selection, std::move(onStep), std::move(onSend));
        result = co_await running;
    } catch (...) {
        logCaughtException(lcCommandBar(), "command-bar", QStringLiteral("the agent failed"));
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure || !isCurrentFlight(generation)) {
        if (failure && isCurrentFlight(generation))
            showFailure(failure);
        else
            abandon();
        co_return;
    }

    if (const RouterDecision *decision = result->outcome.decisionValue()) {
        try {
            QCoro::Task<void> dispatching = dispatch(*decision, flight, result->trace);
            co_await dispatching;
        } catch (...) {
            logCaughtException(lcCommandBar(), "command-bar", QStringLiteral("a command failed after the agent"));
            failure = std::current_exception();
        }
        if (!self || !failure)
            co_return;
        if (isCurrentFlight(generation))
            showFailure(failure);
        else
            abandon();
    } else if (const AgentOutcome::Answered *answered = result->outcome.answeredValue()) {
        // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
        QCoro::Task<void> answering = answer(*result, answered->message, flight);
        co_await answering;
    } else if (const AgentOutcome::Exhausted *exhausted = result->outcome.exhaustedValue()) {
        setState(State::message(consumingDisclosure(exhausted->message)));
    }
}

QCoro::Task<void> CommandBarModel::answer(AgentResult result, QString message, SubmitFlight flight)
{
    const QSet<QString> undetermined = result.undeterminedRefIds();
    if (undetermined.isEmpty()) {
        clearProgrammatically();
        setState(State::message(consumingDisclosure(flightWithTrace(message, result.trace))));
        co_return;
    }
    // Files the agent could not judge: the answer says so and, where it can, offers to understand them first.
    QString text = message + flightText(FlightTextKey::IncompleteAnswerSuffix, {qint64(undetermined.size())});
    const std::optional<UnderstandPlan> plan = understandPlan(undetermined);
    if (!plan) {
        text += flightText(FlightTextKey::UnreadableSuffix);
        setState(State::message(consumingDisclosure(flightWithTrace(text, result.trace))));
        co_return;
    }
    const QPointer<CommandBarModel> self(this);
    const qint64 generation = flight.generation;
    UnderstandingBatchCapability capability;
    try {
        QCoro::Task<UnderstandingBatchCapability> asking = m_ops.understandingBatchCapability(plan->batch);
        capability = co_await asking;
    } catch (...) {
        // Without an answer the offer stands without the note on images.
        logCaughtException(lcCommandBar(), "command-bar", QStringLiteral("the batch's capability is unknown"));
    }
    if (!self)
        co_return;
    // An edit or another instruction while the model was chosen supersedes this answer.
    if (!isCurrentFlight(generation)) {
        abandon();
        co_return;
    }
    if (capability.imageCount >= 1 && !capability.isVisionAvailable)
        text += flightText(FlightTextKey::VisionDisclosure, {qint64(capability.imageCount)});
    text = flightWithTrace(text, result.trace);
    setState(State::understandOffer(UnderstandOffer{consumingDisclosure(text), *plan,
                                                    UnderstandResume::read(flight.utterance, flight.selection)}));
}

QCoro::Task<void> CommandBarModel::dispatch(RouterDecision decision, SubmitFlight flight, QList<AgentStep> trace)
{
    const QPointer<CommandBarModel> self(this);
    const qint64 generation = flight.generation;
    if (!isCurrentFlight(generation)) {
        abandon();
        co_return;
    }
    if (const RouterDecision::Unsupported *unsupported = decision.unsupportedValue()) {
        m_ops.recordUnsupported(flight.utterance, unsupported->reason);
        setState(State::error(consumingDisclosure(unsupported->reason)));
        assign(m_errorShowsHelpLink, true);
        assign(m_errorUnsupportedUtterance, std::optional<QString>(flight.utterance));
        co_return;
    }
    const RouterDecision::Invoke invoke = *decision.invokeValue();
    // A failure of the pipeline goes back to the flight, which shows it only while it is current.
    QCoro::Task<Produced> producing = m_ops.produce(decision, flight.selection);
    const Produced produced = co_await producing;
    if (!self)
        co_return;
    if (!isCurrentFlight(generation)) {
        abandon();
        co_return;
    }

    presentProduced(produced, invoke, flight.selection, trace);
}

void CommandBarModel::presentProduced(const Produced &produced, const RouterDecision::Invoke &invoke,
                                      const QSet<QString> &selection, const QList<AgentStep> &trace)
{
    if (!needsConfirmation(produced)) {
        const std::optional<QString> feedback = m_ops.apply(produced);
        const std::optional<QString> detail = m_ops.applyDetail();
        clearProgrammatically();
        QString text = feedback.value_or(QString());
        if (!feedback) {
            const auto *message = std::get_if<SkillResult::Message>(&produced.result.value);
            text = message ? message->text : flightText(FlightTextKey::Completed);
        }
        text = flightWithTrace(appendingUndetermined(text, produced.undetermined.size()), trace);
        setState(State::message(consumingDisclosure(text)));
        assign(m_messageDetail, detail);
        return;
    }
    if (produced.effectiveHitCount() == 0 && !produced.undetermined.isEmpty()) {
        setState(offerState(produced, trace));
        return;
    }
    QString preview = confirmationPreview(produced, invoke);
    bool drift = false;
    if (std::holds_alternative<ScopeSpec::CurrentSelection>(invoke.scope.value)
        && m_ops.snapshotSelection() != selection) {
        preview += flightText(FlightTextKey::SelectionDriftNotice);
        drift = true;
    }
    preview = flightWithTrace(preview, trace);
    const std::optional<UnderstandPlan> plan = understandPlan(produced);
    setState(State::confirm(Confirmation{consumingDisclosure(preview), produced, plan, drift}));
}

void CommandBarModel::abandon()
{
    if (pendingDisclosedIds().isEmpty())
        return;
    switch (m_state.stateCase()) {
    case State::Case::Thinking:
    case State::Case::Understanding:
        return; // announced with the result of the work now running
    case State::Case::Idle:
        setState(State::message(consumingDisclosure(flightText(FlightTextKey::CancelledCommand))));
        return;
    case State::Case::Message: {
        const std::optional<QString> detail = m_messageDetail;
        setState(State::message(consumingDisclosure(*m_state.text())));
        assign(m_messageDetail, detail);
        return;
    }
    case State::Case::Error: {
        const bool helpLink = m_errorShowsHelpLink;
        const std::optional<QString> utterance = m_errorUnsupportedUtterance;
        const std::optional<ModelProviderError> reason = m_errorFailureReason;
        setState(State::error(consumingDisclosure(*m_state.text())));
        assign(m_errorShowsHelpLink, helpLink);
        assign(m_errorUnsupportedUtterance, utterance);
        setErrorFailureReason(reason);
        return;
    }
    case State::Case::Confirm: {
        Confirmation confirmation = *m_state.confirmation();
        confirmation.previewText = consumingDisclosure(confirmation.previewText);
        setState(State::confirm(std::move(confirmation)));
        return;
    }
    case State::Case::UnderstandOffer: {
        UnderstandOffer offer = *m_state.offer();
        offer.text = consumingDisclosure(offer.text);
        setState(State::understandOffer(std::move(offer)));
        return;
    }
    }
}

} // namespace zelvo
