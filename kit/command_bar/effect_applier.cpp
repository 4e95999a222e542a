/*
 * Routes a command's result by the alternative it holds and hands back the feedback the chosen
 * handler left. applyCommandResult wires four handlers to the host; EffectApplier::apply then
 * visits the result and calls one of them before it returns, so the shared feedback slot is filled
 * by the time it is read.
 */
#include "kit/command_bar/effect_applier.h"

#include <QtGlobal>

#include <memory>
#include <variant>

namespace zelvo {

void EffectApplier::apply(const SkillResult &result) const
{
    Q_ASSERT(materializeCanvas && showMessage && runImperative && presentPlan);
    std::visit(
        [this](const auto &payload) {
            using Payload = std::decay_t<decltype(payload)>;
            // The last branch takes every remaining alternative for a message. A new kind of
            // result without its own branch fails to compile, or is shown as a message if it
            // happens to have a text member.
            if constexpr (std::is_same_v<Payload, CanvasMutation>)
                materializeCanvas(payload);
            else if constexpr (std::is_same_v<Payload, PlanProposal>)
                presentPlan(payload);
            else if constexpr (std::is_same_v<Payload, ImperativeAction>)
                runImperative(payload);
            else
                showMessage(payload.text);
        },
        result.value);
}

std::optional<QString> applyCommandResult(const SkillResult &result, const std::function<CommandEffectHost *()> &host)
{
    Q_ASSERT(host);
    // Cleared before the routing, so that detail set while this result is applied is not wiped.
    if (CommandEffectHost *space = host())
        space->clearCommandFeedbackDetail();
    // The handlers share one slot for the feedback; each finds the space afresh, so a space that went away in
    // between is left alone.
    auto feedback = std::make_shared<std::optional<QString>>();
    const EffectApplier applier{
        .materializeCanvas =
            [host, feedback](const CanvasMutation &mutation) {
                if (CommandEffectHost *space = host())
                    *feedback = space->materializeCommandCanvas(mutation);
            },
        .showMessage =
            [host](const QString &text) {
                if (CommandEffectHost *space = host())
                    space->showCommandMessage(text);
            },
        .runImperative =
            [host, feedback](const ImperativeAction &action) {
                if (CommandEffectHost *space = host())
                    *feedback = space->runCommandImperative(action);
            },
        .presentPlan =
            [host, feedback](const PlanProposal &proposal) {
                if (CommandEffectHost *space = host())
                    *feedback = space->presentCommandPlan(proposal);
            },
    };
    applier.apply(result);
    return *feedback;
}

} // namespace zelvo
