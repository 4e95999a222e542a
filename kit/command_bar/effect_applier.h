#pragma once

#include "kit/tools/skill_result.h"

#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// The one place a command's result is routed to the code that carries it out: one handler per kind of result,
/// exactly one of them called, synchronously. The result's case decides, not the command's declared effect.
struct EffectApplier
{
    std::function<void(const CanvasMutation &)> materializeCanvas;
    std::function<void(const QString &)> showMessage;
    std::function<void(const ImperativeAction &)> runImperative;
    std::function<void(const PlanProposal &)> presentPlan;

    /// Every handler must be set.
    void apply(const SkillResult &result) const;
};

/// What an open space does with a command's result, on its own thread. The space implements it with the operations
/// of its command registry, so that a command takes the same road as the manual edit: a canvas mutation through the
/// group, stow, visibility and slot operations (refused while an organize or rename is in flight), a plan proposal
/// as the rename proposal under review, an imperative action as the flow it names (relocating, organizing, revealing
/// search hits, subdividing, renaming a group, opening, previewing or revealing files). The handlers that can report
/// return the sentence the user should see, none when there is nothing to say.
class CommandEffectHost
{
public:
    virtual ~CommandEffectHost() = default;

    /// Forgets the detail of the previous command's feedback.
    virtual void clearCommandFeedbackDetail() = 0;
    virtual std::optional<QString> materializeCommandCanvas(const CanvasMutation &mutation) = 0;
    /// Keeps the text as the last command message.
    virtual void showCommandMessage(const QString &text) = 0;
    virtual std::optional<QString> runCommandImperative(const ImperativeAction &action) = 0;
    virtual std::optional<QString> presentCommandPlan(const PlanProposal &proposal) = 0;
};

/// Applies a command's result through the space: clears the previous feedback detail, routes the result through an
/// applier whose handlers reach the space through `host` (which answers null once the space is gone: nothing then
/// happens) and returns the feedback the handler left. A message leaves none: it is the space's last message.
std::optional<QString> applyCommandResult(const SkillResult &result, const std::function<CommandEffectHost *()> &host);

} // namespace zelvo
