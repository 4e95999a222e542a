// Commands the space runs from its menus report in the bar: their start and progress as the thinking line, their
// result as a confirmation, an offer or a message, their failure as an error. Requests are ordered by their
// command's start stamp; one older than the newest accepted start is ignored, and an edit of the field drops a
// menu command that is still thinking.

#include "kit/command_bar/command_bar_model.h"

#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

// Turns requests from menu commands into the same states a typed instruction goes through.
// receive() routes each request by its content: start and progress meet in showMenuProgress(), a
// result goes through present() to the shared presentProduced(), and a failure ends in
// showFailure(). The first accepted request of a command calls takeOver(), which displaces
// whatever was running. A result or failure then moves m_latestCommandStart one past the command's
// own stamp, so anything it sends later is too old.
CommandBarModel::PresentationRequest CommandBarModel::PresentationRequest::make(Content content, quint64 startedAt,
                                                                               PresentationOrigin origin)
{
    return PresentationRequest{QUuid::createUuid(), std::move(content), origin, startedAt};
}

std::optional<Produced> CommandBarModel::PresentationRequest::produced() const
{
    if (const auto *produced = std::get_if<ProducedContent>(&content))
        return produced->produced;
    return std::nullopt;
}

std::optional<QSet<QString>> CommandBarModel::PresentationRequest::selection() const
{
    if (const auto *produced = std::get_if<ProducedContent>(&content))
        return produced->selection;
    return std::nullopt;
}

void CommandBarModel::receive(const PresentationRequest &request)
{
    if (const auto *started = std::get_if<PresentationRequest::Started>(&request.content))
        beginMenuCommand(started->blockName, request.startedAt);
    else if (const auto *progress = std::get_if<PresentationRequest::Progress>(&request.content))
        updateMenuProgress(progress->progress, progress->blockName, request.startedAt);
    else if (const auto *produced = std::get_if<PresentationRequest::ProducedContent>(&request.content))
        present(produced->produced, request.origin, produced->selection, request.startedAt);
    else if (const auto *failed = std::get_if<PresentationRequest::Failed>(&request.content))
        failMenuCommand(failed->error, request.startedAt);
}

// True tells the caller to drop its request. It is false when another command or none is flying,
// when the bar has left Thinking, or when the field still holds the text recorded at takeover.
bool CommandBarModel::abandonMenuFlightIfEdited(quint64 startedAt)
{
    if (m_menuFlightStartedAt != startedAt || m_state.stateCase() != State::Case::Thinking
        || m_input == m_inFlightSubmittedInput)
        return false;
    abandonThinkingAfterEdit();
    return true;
}

// Raising both generations makes work that is still waiting stale when it resumes. The field is
// recorded as it stands now, because later edits and confirm() are compared with that text.
void CommandBarModel::takeOver(quint64 startedAt)
{
    cancelInFlightThinkingWork();
    assign(m_understandGeneration, m_understandGeneration + 1);
    // cancelInFlightThinkingWork() has to come before this, since it raises the task's cancelled
    // flag through the handle that is dropped here.
    if (m_understandTask) {
        m_understandTask.reset();
        notify();
    }
    assign(m_submitGeneration, m_submitGeneration + 1);
    assign(m_latestCommandStart, std::max(m_latestCommandStart, startedAt));
    assign(m_inFlightSubmittedInput, m_input);
}

void CommandBarModel::showMenuProgress(const QString &text, quint64 startedAt)
{
    // An equal stamp passes because all requests of one command carry the same one. With 40
    // accepted, 39 is dropped and another 40 updates the line; once the result of 40 has raised
    // the limit to 41, a late 40 is dropped too.
    if (startedAt < m_latestCommandStart || abandonMenuFlightIfEdited(startedAt))
        return;
    // Only the first request opens the bar. If the user has dismissed it since, further progress
    // is ignored, though the result can still open it through present().
    if (m_menuFlightStartedAt != startedAt) {
        takeOver(startedAt);
        assign(m_menuFlightStartedAt, std::optional<quint64>(startedAt));
        expand();
        setState(State::thinking(text));
    } else if (m_state.stateCase() == State::Case::Thinking) {
        setState(State::thinking(text));
    }
}

void CommandBarModel::beginMenuCommand(const QString &blockName, quint64 startedAt)
{
    // A start carries no progress of its own, so it borrows the line of the Generating step.
    showMenuProgress(slotProgressLine(SlotProposalProgress{SlotProposalProgress::Generating{}}, blockName), startedAt);
}

void CommandBarModel::updateMenuProgress(const SlotProposalProgress &progress, const QString &blockName,
                                         quint64 startedAt)
{
    showMenuProgress(slotProgressLine(progress, blockName), startedAt);
}

void CommandBarModel::present(const Produced &produced, PresentationOrigin origin, const QSet<QString> &selection,
                              quint64 startedAt)
{
    if (startedAt < m_latestCommandStart || abandonMenuFlightIfEdited(startedAt))
        return;
    // Checked before takeOver(), so a result without an invoke decision leaves the running work
    // untouched.
    const RouterDecision::Invoke *decision = produced.decision ? produced.decision->invokeValue() : nullptr;
    if (!decision)
        return;
    const RouterDecision::Invoke invoke = *decision;
    takeOver(startedAt);
    // The menu flight ends here: every later request of this command is ignored.
    assign(m_latestCommandStart, std::max(m_latestCommandStart, startedAt + 1));
    // confirm() compares the live selection with this one, which came with the request, to notice
    // drift.
    assign(m_inFlightSelectionSnapshot, selection);
    expand();
    // Ticks removed in an earlier review must not carry over, or a file present in both would
    // start out excluded.
    assign(m_excludedSlotSuggestionIDs, QSet<QString>());
    presentProduced(produced, invoke, selection, {});

    // A menu command understands its files without asking.
    const Confirmation *confirmation = m_state.confirmation();
    // Read after presentProduced(), which has just set the state. For other origins the offer or
    // the confirmation's plan waits for the user.
    if (origin == PresentationOrigin::Menu
        && (m_state.stateCase() == State::Case::UnderstandOffer || (confirmation && confirmation->understandPlan)))
        startUnderstanding();
}

// A failure needs no earlier start or progress: it takes over by itself if its stamp is recent
// enough.
void CommandBarModel::failMenuCommand(std::exception_ptr error, quint64 startedAt)
{
    if (startedAt < m_latestCommandStart || abandonMenuFlightIfEdited(startedAt))
        return;
    takeOver(startedAt);
    assign(m_latestCommandStart, std::max(m_latestCommandStart, startedAt + 1));
    expand();
    showFailure(error);
}

} // namespace zelvo
