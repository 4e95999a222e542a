// The command bar's model played from a script, wired as the bar's view wires it.

#include "tools/kitctl/command_bar_play.h"

#include "app/command_bar/command_bar_space_operations.h"
#include "app/command_bar/command_bar_wiring.h"
#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/base/clock.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/tools/canvas_mutation.h"
#include "tools/kitctl/script_space.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace zelvo::kitctl {
namespace {

using nlohmann::json;
using PlayBarState = CommandBarModel::State;

std::string playBarText(const QString &text) { return text.toStdString(); }

// Every enumerator has its own case and there is no default, so a compiler that checks enum
// switches can point out a newly added state. The return after the switch only serves a value
// outside the enumeration, which reads as "idle".
const char *playBarCaseName(PlayBarState::Case state)
{
    switch (state) {
    case PlayBarState::Case::Thinking:
        return "thinking";
    case PlayBarState::Case::Confirm:
        return "confirm";
    case PlayBarState::Case::UnderstandOffer:
        return "understandOffer";
    case PlayBarState::Case::Understanding:
        return "understanding";
    case PlayBarState::Case::Message:
        return "message";
    case PlayBarState::Case::Error:
        return "error";
    case PlayBarState::Case::Idle:
        return "idle";
    }
    return "idle";
}

// Reads a required text argument of a step. A missing key, a value of another type and a step that
// is not an object all end in the same "invalidArgument" refusal, while an empty text is accepted.
QString playBarString(const json &step, const char *name)
{
    if (!step.contains(name) || !step.at(name).is_string())
        throw CommandBarPlayError{"invalidArgument", QStringLiteral("\"%1\" must be a text").arg(QString::fromLatin1(name))};
    return QString::fromStdString(step.at(name).get<std::string>());
}

} // namespace

// Holds the model and the helpers that drive it. `model` stays null when the player was given no
// space operations; `edit`, `state` and the waits dereference it unchecked, so `run` has to test
// it before calling them.
struct CommandBarPlayer::Private
{
    // Declared before `model`, so it is destroyed after it: the session outlives the model whose
    // operations were made from it.
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<CommandBarModel> model;

    /// Lets the model's work and the space's queued work run until `done` holds, for at most a minute.
    template<typename Predicate>
    void settleUntil(Predicate done)
    {
        // The limit ends the wait without an error, so after a minute `run` still answers, and the
        // state may then read "thinking". The deadline is tested only between passes, so one long
        // event handler can overrun it.
        QDeadlineTimer deadline(60'000);
        // One settling comes before the first test of `done`, so work queued by the call just made
        // gets a chance to run before its state is judged.
        ScriptSpace::settleEvents();
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            ScriptSpace::settleEvents();
        }
    }

    /// The field's text changed: the model hears of it after the change, as the view reports it.
    void edit(const QString &text)
    {
        model->setInput(text);
        model->userDidEditInput();
    }

    // Optional values are left out of the object when absent, not written as null, so a script
    // tests for the key. The result is wrapped in "bar", as in {"bar": {"state": "idle", ...}}.
    json state() const
    {
        const PlayBarState &shown = model->state();
        json bar = json::object();
        bar["state"] = playBarCaseName(shown.stateCase());
        if (const std::optional<QString> text = shown.text())
            bar["text"] = playBarText(*text);
        bar["expanded"] = model->isExpanded();
        bar["unread"] = model->unread();
        bar["input"] = playBarText(model->input());
        if (const auto &detail = model->messageDetail())
            bar["messageDetail"] = playBarText(*detail);
        // Written as the enumerator's number, so renumbering the reasons changes what scripts read
        // here.
        if (const auto &reason = model->errorBuiltinRecoveryReason())
            bar["recoveryReason"] = int(*reason);
        bar["errorShowsHelpLink"] = model->errorShowsHelpLink();
        if (const auto &utterance = model->errorUnsupportedUtterance())
            bar["unsupportedUtterance"] = playBarText(*utterance);
        if (const CommandBarModel::Confirmation *confirmation = shown.confirmation()) {
            if (confirmation->understandPlan)
                bar["understandPlan"] = confirmation->understandPlan->batch.size();
            // `get_if` gives null for any other alternative, so "slots" and "canConfirm" appear
            // only when the confirmation holds a canvas mutation that asks for a slot review.
            if (const auto *canvas = std::get_if<CanvasMutation>(&confirmation->produced.result.value)) {
                if (const auto *review = std::get_if<CanvasMutation::ReviewSlots>(&canvas->value)) {
                    json slots = json::array();
                    for (const BlockSlotProposal::Item &item : review->proposal.items) {
                        // The model keeps the excluded ids, so "included" is the negation: with
                        // items a and b and b excluded, a reads true and b false. A slot nobody
                        // has unticked therefore counts as included.
                        slots.push_back({{"file", playBarText(item.fileRefId)},
                                         {"included", !model->excludedSlotSuggestionIDs().contains(item.fileRefId)}});
                    }
                    bar["slots"] = slots;
                    bar["canConfirm"] = model->canConfirmSlotSuggestions();
                }
            }
        }
        if (const CommandBarModel::UnderstandOffer *offer = shown.offer())
            bar["offer"] = offer->plan.batch.size();
        return json{{"bar", bar}};
    }
};

CommandBarPlayer::CommandBarPlayer(std::shared_ptr<SessionCoordinator> coordinator,
                                   std::shared_ptr<CommandBarSpaceOperations> space)
    : d(std::make_unique<Private>())
{
    d->coordinator = coordinator;
    // Without space operations no model is made, and `run` refuses each "bar." operation as
    // unavailable. `coordinator` is copied above and not moved, because it is used again here.
    if (space)
        d->model = std::make_unique<CommandBarModel>(makeCommandBarOperations(coordinator, std::move(space)),
                                                     Clock::system());
}

CommandBarPlayer::~CommandBarPlayer() = default;

std::shared_ptr<CommandBarSpaceOperations>
CommandBarPlayer::spaceOperations(const std::shared_ptr<SessionCoordinator> &coordinator)
{
    // The space's command controller answers the agent, produce and apply, as in the window.
    return makeSpaceCommandBarOperations(coordinator);
}

std::optional<json> CommandBarPlayer::run(const QString &op, const json &step)
{
    // The prefix is tested before the model, so an operation meant for someone else answers
    // nothing even when the bar is unavailable. With no model, a misspelt "bar." name is reported
    // as unavailable, not as unknown.
    if (!op.startsWith(u"bar."))
        return std::nullopt;
    if (!d->model)
        throw CommandBarPlayError{"unavailable", QStringLiteral("the space offers no command controller to the bar")};
    CommandBarModel &model = *d->model;
    const auto notThinking = [&model] { return model.state().stateCase() != PlayBarState::Case::Thinking; };
    // The empty branch keeps this name out of the final `else`, which would refuse it as unknown.
    if (op == u"bar.state") {
        // Only reads.
    } else if (op == u"bar.submit") {
        model.expand();
        d->edit(playBarString(step, "text"));
        model.submitNow();
        d->settleUntil(notThinking);
    } else if (op == u"bar.edit") {
        d->edit(playBarString(step, "text"));
    } else if (op == u"bar.confirm") {
        model.confirm();
        d->settleUntil(notThinking);
    } else if (op == u"bar.cancel") {
        model.cancel();
    } else if (op == u"bar.dismiss") {
        model.dismiss();
    } else if (op == u"bar.understand") {
        model.startUnderstanding();
        // Both busy states are waited out, so a batch that passes from Understanding to Thinking
        // and on to Message ends the wait only at Message. `notThinking` alone would stop at once
        // in Understanding.
        d->settleUntil([&model] {
            const PlayBarState::Case state = model.state().stateCase();
            return state != PlayBarState::Case::Understanding && state != PlayBarState::Case::Thinking;
        });
    } else if (op == u"bar.tick") {
        // Only a JSON boolean passes; 1 or "true" is refused. This is checked before "file" is
        // read, so a step with both wrong reports "included".
        if (!step.contains("included") || !step.at("included").is_boolean())
            throw CommandBarPlayError{"invalidArgument", QStringLiteral("\"included\" must be true or false")};
        model.setSlotSuggestionIncluded(playBarString(step, "file"), step.at("included").get<bool>());
    } else {
        throw CommandBarPlayError{"unknownOperation", QStringLiteral("unknown operation: %1").arg(op)};
    }
    // Edit, cancel, dismiss and tick do not wait on their own, so the events they queue are run
    // here before the state is read.
    ScriptSpace::settleEvents();
    return d->state();
}

} // namespace zelvo::kitctl
