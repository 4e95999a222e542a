// Understanding before organizing: the offer made when a command hit nothing because files lack understanding, the
// batch that understands them, and the command made again afterwards (or the question asked again). Batches are
// ordered by their generation; a batch that is no longer live shows nothing, neither its result nor its error.

#include "kit/base/caught_exception.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_log.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zelvo {
namespace {

using UnderstandTextKey = CommandAgentLocalization::Key;

// The pointer leads into the result, so it is valid only as long as the result it was taken from.
const BlockSlotProposal *understandingSlotReview(const SkillResult &result)
{
    const auto *canvas = std::get_if<CanvasMutation>(&result.value);
    const auto *review = canvas ? std::get_if<CanvasMutation::ReviewSlots>(&canvas->value) : nullptr;
    return review ? &review->proposal : nullptr;
}

// Built from a Generating report so that the line shown before the first report matches the one a
// later report would produce.
QString understandingGeneratingLine(const QString &blockName)
{
    return CommandBarModel::slotProgressLine(SlotProposalProgress{SlotProposalProgress::Generating{}}, blockName);
}

} // namespace

// Composes the text first and decides afterwards whether it comes with an offer. A decision
// without a plan gets the wording for unreadable files, since there is no batch that could help;
// otherwise the wording says that understanding is needed.
CommandBarModel::State CommandBarModel::offerState(const Produced &produced, const QList<AgentStep> &trace)
{
    const qint64 count = produced.undetermined.size();
    const std::optional<UnderstandPlan> plan = understandPlan(produced);
    QString text;
    if (understandingSlotReview(produced.result)) {
        text = plan || !produced.decision
            ? KitLocalization::formatPlural(
                  QT_TRANSLATE_N_NOOP("Kit", "分类前需要先解读 %lld 个文件（含尚未解读的列内示例）。"), count, {count})
            : KitLocalization::formatPlural(
                  QT_TRANSLATE_N_NOOP("Kit", "分类前需要解读 %lld 个文件，但文件当前不可读。"), count, {count});
    } else {
        text = CommandAgentLocalization::format(
            produced.decision && !plan ? UnderstandTextKey::ZeroHitUnreadable : UnderstandTextKey::ZeroHitUndetermined,
            {count});
    }
    text += slotReferenceDisclosure(produced.result);
    if (const std::optional<QString> line = traceSummaryLine(trace))
        text += QLatin1Char('\n') + *line;
    text = consumingDisclosure(text);
    // Only a plan makes this an offer that startUnderstanding can pick up; without one the same
    // text is a plain message.
    if (plan)
        return State::understandOffer(UnderstandOffer{text, *plan, UnderstandResume::write(produced)});
    return State::message(text);
}

// Starts from either of two states: a confirmation that carries a plan, or an offer. Both supply
// what to understand and how to go on afterwards; in any other state the call does nothing.
void CommandBarModel::startUnderstanding()
{
    std::optional<UnderstandPlan> plan;
    std::optional<UnderstandResume> resume;
    if (const Confirmation *confirmation = m_state.confirmation()) {
        if (!confirmation->understandPlan)
            return;
        plan = confirmation->understandPlan;
        resume = UnderstandResume::write(confirmation->produced);
    } else if (const UnderstandOffer *offer = m_state.offer()) {
        plan = offer->plan;
        resume = offer->resume;
    } else {
        return;
    }
    // The batch belongs to the submitted command. If the input has been edited since, resuming
    // would carry out a command the field no longer shows, so the bar goes idle instead.
    if (m_input != m_inFlightSubmittedInput) {
        assignStateDirectly(State::idle());
        return;
    }
    // Raised before the state changes and before the coroutine starts, so reports and results of
    // an earlier batch no longer match from here on.
    assign(m_understandGeneration, m_understandGeneration + 1);
    const qint64 generation = m_understandGeneration;
    setState(State::understanding(0, int(plan->batch.size())));
    RunningTask running;
    // The lambda below captures nothing and takes its values as parameters: a coroutine frame
    // keeps its own copies of parameters, while captures would vanish with the temporary lambda at
    // the first suspension.
    const QPointer<CommandBarModel> self(this);
    // An earlier batch's handle is let go uncancelled: the new generation made it stale.
    running.task = [](QPointer<CommandBarModel> model, UnderstandPlan batchPlan, UnderstandResume then, qint64 g,
                      std::shared_ptr<bool> cancelled) -> QCoro::Task<void> {
        if (model) {
            // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
            QCoro::Task<void> batch =
                model->runUnderstandBatch(std::move(batchPlan), std::move(then), g, std::move(cancelled));
            co_await batch;
        }
    }(self, *plan, *resume, generation, running.cancelled);
    // The coroutine may have ended already (nothing to await); it is held only while it runs.
    m_understandTask = std::move(running);
}

// Runs the batch, then continues in one of two ways: a read command is asked again from its words,
// a write command has its known decision computed again.
QCoro::Task<void> CommandBarModel::runUnderstandBatch(UnderstandPlan plan, UnderstandResume resume, qint64 generation,
                                                      std::shared_ptr<bool> cancelled)
{
    const QPointer<CommandBarModel> self(this);
    // Reports can arrive after the model is gone, after a newer batch has started or after the
    // state has moved on; each of the three tests drops one of these.
    UnderstandProgress progress = [self, generation](int done, int total) {
        if (self && self->m_understandGeneration == generation
            && self->m_state.stateCase() == State::Case::Understanding)
            self->setState(State::understanding(done, total));
    };
    // The error is kept and handled after the self check, because the model may have been
    // destroyed while the batch was awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> understanding = m_ops.understand(plan.batch, std::move(progress));
        co_await understanding;
    } catch (...) {
        logCaughtException(lcCommandBar(), "command-bar", QStringLiteral("understanding failed"));
        failure = std::current_exception();
    }
    // Must stay ahead of any access to a member: after the await this coroutine can outlive the
    // model.
    if (!self)
        co_return;
    if (failure) {
        failUnderstandBatch(generation, failure);
        co_return;
    }
    // Success counts only for the batch still on screen. A failure takes the branch above, where
    // failUnderstandBatch makes its own liveness test.
    if (m_understandGeneration != generation || *cancelled || m_state.stateCase() != State::Case::Understanding)
        co_return;

    if (const auto *read = std::get_if<UnderstandResume::Read>(&resume.value)) {
        setState(State::thinking());
        // Reuses the current submit generation with the original words and selection, so this is a
        // continuation of the same submission and not a new one.
        QCoro::Task<void> again = fly(SubmitFlight{read->utterance, m_submitGeneration, read->selection});
        co_await again;
        co_return;
    }
    QCoro::Task<void> recomputing = recomputeAfterBatch(std::get<UnderstandResume::Write>(resume.value).produced,
                                                        std::move(plan), generation, std::move(cancelled));
    co_await recomputing;
}

// Runs the earlier decision again without asking the router, against the selection captured at
// submission, so a selection changed meanwhile does not alter the target.
QCoro::Task<void> CommandBarModel::recomputeAfterBatch(Produced produced, UnderstandPlan plan, qint64 generation,
                                                       std::shared_ptr<bool> cancelled)
{
    const QPointer<CommandBarModel> self(this);
    Q_ASSERT(produced.decision);
    const RouterDecision decision = *produced.decision;
    std::optional<Produced> recomputed;
    std::exception_ptr failure;
    try {
        const BlockSlotProposal *review = understandingSlotReview(produced.result);
        if (review && m_ops.produceReportingSlotProgress) {
            // Copied because the progress callback and its queued calls can outlive this frame,
            // and the review pointer leads into it.
            const QString blockName = review->blockName;
            // Set before the state turns to Thinking: from then on isLiveUnderstandBatch
            // recognises the batch only by this mark. The branch without progress stays in
            // Understanding and does not need it.
            assign(m_activeSlotRecompute, std::optional<qint64>(generation));
            setState(State::thinking(understandingGeneratingLine(blockName)));
            // Reports may come from any thread; each is carried to the model's thread before it is looked at.
            SlotProgressCallback slotProgress = [self, generation, blockName](const SlotProposalProgress &report) {
                // The call is queued on the application object, not on the model, so the reporting
                // thread never touches the model; self is tested only when the queued call runs.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, generation, blockName, report] {
                        // A report still in the queue when the recompute ends finds the mark
                        // cleared or changed and is dropped, so it cannot overwrite the final
                        // state.
                        if (self && self->m_activeSlotRecompute == generation
                            && self->m_state.stateCase() == State::Case::Thinking)
                            self->setState(State::thinking(slotProgressLine(report, blockName)));
                    },
                    Qt::QueuedConnection);
            };
            QCoro::Task<Produced> producing = m_ops.produceReportingSlotProgress(
                decision, m_inFlightSelectionSnapshot, std::move(slotProgress));
            recomputed = co_await producing;
        } else {
            QCoro::Task<Produced> producing = m_ops.produce(decision, m_inFlightSelectionSnapshot);
            recomputed = co_await producing;
        }
    } catch (...) {
        logCaughtException(lcCommandBar(), "command-bar", QStringLiteral("recomputing after understanding failed"));
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failUnderstandBatch(generation, failure);
        co_return;
    }
    if (!isLiveUnderstandBatch(generation) || *cancelled)
        co_return;
    // Cleared before presenting, so that late progress reports cannot replace what is shown next.
    assign(m_activeSlotRecompute, std::optional<qint64>());
    presentRecomputed(*recomputed, decision, plan);
}

// Shows the error only for the batch that is still live; for a stale one it is left at the log
// entry written where it was caught.
void CommandBarModel::failUnderstandBatch(qint64 generation, std::exception_ptr error)
{
    if (!isLiveUnderstandBatch(generation))
        return;
    assign(m_activeSlotRecompute, std::optional<qint64>());
    showFailure(error);
}

// A batch is live in two phases: while Understanding is shown, or while Thinking is shown and the
// recompute mark carries its generation. With generation 4 current, a Thinking state whose mark is
// empty belongs to something else, and batch 4 is no longer live.
bool CommandBarModel::isLiveUnderstandBatch(qint64 generation) const
{
    if (m_understandGeneration != generation)
        return false;
    if (m_state.stateCase() == State::Case::Understanding)
        return true;
    return m_state.stateCase() == State::Case::Thinking && m_activeSlotRecompute == generation;
}

// Decides what the second attempt shows, in a fixed order: nothing hit, a confirmation, or the
// applied result.
void CommandBarModel::presentRecomputed(const Produced &produced, const RouterDecision &decision,
                                        const UnderstandPlan &plan)
{
    // 1. Still nothing hit (a review that keeps every file where it is is shown as it is).
    const BlockSlotProposal *review = understandingSlotReview(produced.result);
    // Such a review has no hits to count, yet it is a real answer. Without this exception it would
    // be reported as having found nothing.
    const bool keepsEverything =
        review && review->items.isEmpty() && review->undetermined.isEmpty() && review->unchangedCount >= 1;
    if (produced.effectiveHitCount() == 0 && !keepsEverything) {
        const qint64 left = produced.undetermined.size();
        QString text;
        // Three reasons for a miss. None undetermined: the files were understood and do not match.
        // A batch smaller than the plan's undetermined count, say 20 of 50: another round may
        // help, so the retry wording is used. Otherwise the whole set was tried and the remainder
        // is only reported.
        if (left == 0)
            text = CommandAgentLocalization::localized(UnderstandTextKey::UnderstandingZero);
        else if (plan.batch.size() < plan.undeterminedCount)
            text = CommandAgentLocalization::format(UnderstandTextKey::UnderstandingZeroRetry, {left});
        else
            text = CommandAgentLocalization::format(UnderstandTextKey::UnderstandingZeroWithDetail, {left});
        setState(State::message(consumingDisclosure(text)));
        return;
    }
    // 2. A confirmation again, without drift test or trace line.
    const RouterDecision::Invoke *invoke = decision.invokeValue();
    if (needsConfirmation(produced) && invoke) {
        const QString preview = confirmationPreview(produced, *invoke);
        // The plan is worked out afresh from the new result, so the confirmation can start a
        // further batch for files that are still undetermined.
        setState(State::confirm(Confirmation{consumingDisclosure(preview), produced, understandPlan(produced), false}));
        return;
    }
    // 3. Applied at once.
    const std::optional<QString> feedback = m_ops.apply(produced);
    // The feedback from applying takes precedence, then a message carried by the result, then a
    // general completion text.
    QString text;
    if (feedback) {
        text = *feedback;
    } else {
        const auto *message = std::get_if<SkillResult::Message>(&produced.result.value);
        text = message ? message->text : CommandAgentLocalization::localized(UnderstandTextKey::Completed);
    }
    setState(State::message(consumingDisclosure(appendingUndetermined(text, produced.undetermined.size()))));
    clearProgrammatically();
}

// Makes the running batch stale by raising the generation and setting its flag; the coroutine is
// not stopped at once but leaves at its next check after an await.
void CommandBarModel::cancelUnderstanding()
{
    // Read before the mark is cleared below, since it is what tells this batch's Thinking state
    // from that of another command.
    const bool recomputing = m_activeSlotRecompute.has_value();
    assign(m_understandGeneration, m_understandGeneration + 1);
    if (m_understandTask) {
        *m_understandTask->cancelled = true;
        m_understandTask.reset();
        notify();
    }
    assign(m_activeSlotRecompute, std::optional<qint64>());
    const State::Case shown = m_state.stateCase();
    // Only a state that belongs to the batch is replaced; a message or a confirmation already on
    // screen stays.
    if (shown == State::Case::Understanding || (shown == State::Case::Thinking && recomputing)) {
        // With disclosed ids still pending, going idle would hide that disclosure, so a
        // cancellation message carries it instead.
        if (pendingDisclosedIds().isEmpty())
            setState(State::idle());
        else
            setState(State::message(
                consumingDisclosure(CommandAgentLocalization::localized(UnderstandTextKey::CancelledCommand))));
    }
}

} // namespace zelvo
