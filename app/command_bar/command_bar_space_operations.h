#pragma once

#include "kit/agent/agent_result.h"
#include "kit/agent/router_decision.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/command_bar/produced.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace zelvo {

/// What the command bar needs of the open space that the space's command controller answers: running an
/// instruction through the agent, producing a decision's result, applying it, and the menu commands' slot and stamps.
/// The bar's wiring (`makeCommandBarOperations`) reaches the rest of the space through its parts.
class CommandBarSpaceOperations
{
public:
    virtual ~CommandBarSpaceOperations() = default;

    /// Runs the instruction through the agent with the space's text model; a selection given replaces the canvas's.
    virtual QCoro::Task<AgentResult> agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                                  CommandBarModel::StepCallback onStep,
                                                  CommandBarModel::SendCallback onSend) = 0;
    /// Checks and runs the decision's tool over the space; `slotProgress` (may be empty, may be called on any
    /// thread) hears a slot proposal's progress.
    virtual QCoro::Task<Produced> produceCommand(RouterDecision decision, bool fillsNLSearchFlight,
                                                 std::optional<QSet<QString>> selectionOverride,
                                                 CommandBarModel::SlotProgressCallback slotProgress) = 0;
    /// Applies a produced result as one undoable step or a reviewed plan; the feedback text, or none.
    virtual std::optional<QString> applyCommand(const Produced &produced) = 0;

    /// Cancels the menu command started at that stamp, when it is the one running; nothing otherwise.
    virtual void cancelMenuCommand(quint64 startedAt) { Q_UNUSED(startedAt) }
    /// A typed instruction lifts off: opens a search flight and records the selected block as its target.
    virtual void stampNLSearchIntent() {}
    /// The request a menu command left for the bar; none while there is none.
    virtual std::optional<CommandBarModel::PresentationRequest> commandBarPresentationRequest() const
    {
        return std::nullopt;
    }
    /// Clears the slot when it still holds the request with that identifier.
    virtual void consumeCommandBarPresentationRequest(const QUuid &id) { Q_UNUSED(id) }
    /// Calls `slot` after each turn in which the slot may have changed, for as long as `context` lives; the bar takes
    /// the request then. None: the bar hears of requests through the space's change notice alone.
    virtual QMetaObject::Connection observePresentationRequests(const QObject *context, std::function<void()> slot)
    {
        Q_UNUSED(context)
        Q_UNUSED(slot)
        return {};
    }
};

} // namespace zelvo
