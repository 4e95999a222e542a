// What the user does to what the bar shows: confirming (checked again against the field and the selection), ticking
// slot suggestions, cancelling, dismissing, opening and closing the overlay, and editing the field.

#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/tools/canvas_mutation.h"

namespace zelvo {
namespace {

// Moves the bar's single state, m_state, on in answer to the user. The tick methods only edit
// m_excludedSlotSuggestionIDs, and confirm() reads that set when it builds the proposal to apply.
// Stopping work that is still thinking goes through cancelInFlightThinkingWork(), and disclosures
// still pending then appear in a message instead of being dropped with the work. The helper here
// returns a pointer into the state it is given, or null when that state holds no slot review, so
// the pointer must be used before the state is replaced.
const BlockSlotProposal *actionsSlotReview(const CommandBarModel::State &state)
{
    const CommandBarModel::Confirmation *confirmation = state.confirmation();
    if (!confirmation)
        return nullptr;
    const auto *canvas = std::get_if<CanvasMutation>(&confirmation->produced.result.value);
    const auto *review = canvas ? std::get_if<CanvasMutation::ReviewSlots>(&canvas->value) : nullptr;
    return review ? &review->proposal : nullptr;
}

} // namespace

void CommandBarModel::confirm()
{
    const Confirmation *shown = m_state.confirmation();
    if (!shown)
        return;
    // A copy, because shown points into m_state and the steps below replace that state while still
    // needing the produced result.
    const Confirmation confirmation = *shown;
    // 2. A field changed since submission is a new instruction: nothing is applied.
    if (m_input != m_inFlightSubmittedInput) {
        assignStateDirectly(State::idle());
        return;
    }
    // 3. A selection command whose selection moved says so once before it acts on the submitted files.
    const RouterDecision::Invoke *invoke =
        confirmation.produced.decision ? confirmation.produced.decision->invokeValue() : nullptr;
    // The notice costs one extra confirmation: the first call shows the same result again with the
    // flag set, and the next call passes this test. A confirmation that presentProduced() already
    // marked as drifted passes at once.
    if (invoke && std::holds_alternative<ScopeSpec::CurrentSelection>(invoke->scope.value)
        && !confirmation.selectionDriftDisclosed && m_ops.snapshotSelection() != m_inFlightSelectionSnapshot) {
        Confirmation disclosed = confirmation;
        disclosed.previewText += CommandAgentLocalization::localized(CommandAgentLocalization::Key::SelectionDriftNotice);
        disclosed.selectionDriftDisclosed = true;
        setState(State::confirm(std::move(disclosed)));
        return;
    }
    // 4. An open that asked first.
    if (needsOpenConfirmation(confirmation.produced.result, m_ops.opensRunnableFile)) {
        const QString text = m_ops.apply(confirmation.produced)
                                 .value_or(CommandAgentLocalization::localized(CommandAgentLocalization::Key::Completed));
        // This path returns before the overlay is closed, so the text of the opened result, or the
        // Completed text when apply() gave none, stays in view.
        clearProgrammatically();
        setState(State::message(consumingDisclosure(text)));
        return;
    }
    // 5. A slot review applies only the suggestions left ticked.
    Produced applied = confirmation.produced;
    // With items a, b and c and b unticked, included is {a, c}. The scope is then rebuilt from the
    // items accepting() kept, so that it names the same files as the proposal being applied.
    if (const BlockSlotProposal *proposal = actionsSlotReview(m_state)) {
        QSet<QString> included;
        for (const BlockSlotProposal::Item &item : proposal->items) {
            if (!m_excludedSlotSuggestionIDs.contains(item.fileRefId))
                included.insert(item.fileRefId);
        }
        const BlockSlotProposal kept = proposal->accepting(included);
        // With nothing left to apply the confirmation stays up, and the user can tick a suggestion
        // again or cancel.
        if (kept.items.isEmpty())
            return;
        QSet<QString> scope;
        for (const BlockSlotProposal::Item &item : kept.items)
            scope.insert(item.fileRefId);
        applied = Produced{scope, confirmation.produced.undetermined,
                           SkillResult::canvas(CanvasMutation::reviewSlots(kept)), Effect::Canvas,
                           confirmation.produced.decision};
    }
    // 6.
    if (const std::optional<QString> feedback = m_ops.apply(applied)) {
        // Feedback ends the command with a message and leaves both the typed text and the overlay
        // alone; only a silent success clears the field and closes the bar.
        setState(State::message(consumingDisclosure(*feedback)));
        return;
    }
    clearProgrammatically();
    setState(State::idle());
    assign(m_isExpanded, false);
}

// Ids that are not in the proposal on show are ignored, so a late or mistaken call cannot add a
// foreign id to the excluded set. Items sharing a fileRefId share one tick.
void CommandBarModel::setSlotSuggestionIncluded(const QString &fileRefId, bool included)
{
    const BlockSlotProposal *proposal = actionsSlotReview(m_state);
    if (!proposal)
        return;
    const bool known = std::any_of(proposal->items.begin(), proposal->items.end(),
                                   [&](const BlockSlotProposal::Item &item) { return item.fileRefId == fileRefId; });
    if (!known)
        return;
    QSet<QString> excluded = m_excludedSlotSuggestionIDs;
    if (included)
        excluded.remove(fileRefId);
    else
        excluded.insert(fileRefId);
    assign(m_excludedSlotSuggestionIDs, std::move(excluded));
}

// True when no slot review is shown, since there is nothing to tick. During a review it applies
// the same exclusion test as confirm(), which would otherwise return without doing anything.
bool CommandBarModel::canConfirmSlotSuggestions() const
{
    const BlockSlotProposal *proposal = actionsSlotReview(m_state);
    if (!proposal)
        return true;
    return std::any_of(proposal->items.begin(), proposal->items.end(), [this](const BlockSlotProposal::Item &item) {
        return !m_excludedSlotSuggestionIDs.contains(item.fileRefId);
    });
}

void CommandBarModel::cancel()
{
    if (m_state.stateCase() == State::Case::Confirm)
        setState(State::idle());
}

void CommandBarModel::cancelThinking()
{
    if (m_state.stateCase() != State::Case::Thinking)
        return;
    // The flag alone does not end the flight at once. Leaving Thinking below is what makes
    // isCurrentFlight() fail when the flight resumes, even though the text in the field has not
    // changed.
    cancelInFlightThinkingWork();
    if (pendingDisclosedIds().isEmpty())
        setState(State::idle());
    else
        setState(State::message(
            consumingDisclosure(CommandAgentLocalization::localized(CommandAgentLocalization::Key::CancelledCommand))));
}

void CommandBarModel::dismiss()
{
    // Unlike cancel(), this leaves every state. A flight still waiting finds itself no longer
    // current and ends in abandon(), which may still show a pending disclosure.
    setState(State::idle());
    assign(m_isExpanded, false);
}

void CommandBarModel::expand()
{
    assign(m_isExpanded, true);
    assign(m_unread, false);
}

void CommandBarModel::collapse()
{
    const State::Case shown = m_state.stateCase();
    if (shown == State::Case::Confirm)
        return;
    // A message or error not yet seen survives closing, and expand() then marks it read. Work in
    // progress also keeps its state while the overlay is closed.
    if (!m_unread && (shown == State::Case::Message || shown == State::Case::Error))
        setState(State::idle());
    assign(m_isExpanded, false);
}

void CommandBarModel::userDidEditInput()
{
    // The flag is used up by the first edit after a programmatic clear. If the field is not empty
    // by then, the user has typed, and the edit is handled like any other.
    if (m_pendingProgrammaticClear) {
        assign(m_pendingProgrammaticClear, false);
        if (m_input.isEmpty())
            return; // the model's own clearing
    }
    switch (m_state.stateCase()) {
    case State::Case::Confirm:
    case State::Case::UnderstandOffer:
    case State::Case::Message:
    case State::Case::Error:
        assignStateDirectly(State::idle());
        return;
    case State::Case::Understanding:
        // Only a real difference from the submitted text stops running work, so an edit that ends
        // in the same text changes nothing. The settled states above are dropped on any edit.
        if (m_input != m_inFlightSubmittedInput)
            cancelUnderstanding();
        return;
    case State::Case::Thinking:
        if (m_input != m_inFlightSubmittedInput)
            abandonThinkingAfterEdit();
        return;
    case State::Case::Idle:
        return;
    }
}

// Shared by typed edits and by abandonMenuFlightIfEdited(). It must cancel first, because that
// also retires a running menu command's stamp, so its later requests are ignored.
void CommandBarModel::abandonThinkingAfterEdit()
{
    cancelInFlightThinkingWork();
    if (pendingDisclosedIds().isEmpty())
        assignStateDirectly(State::idle());
    else
        setState(State::message(
            consumingDisclosure(CommandAgentLocalization::localized(CommandAgentLocalization::Key::AbandonedCommand))));
}

} // namespace zelvo
