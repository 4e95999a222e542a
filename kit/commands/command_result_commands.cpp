// Tool decisions as commands of a space: producing one (what it would do, nothing applied) and applying what it
// produced through the space's own operations.

#include "kit/agent/router_decision.h"
#include "kit/agent/strict_json_error.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_gate_error.h"
#include "kit/command_bar/produced_json.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/tools/command_error.h"

#include <QPointer>

namespace zelvo {

using namespace command_json;

namespace {

ArgumentSchema commandResultArguments()
{
    using T = ArgumentType;
    return ArgumentSchema({requiredArgument("decision", T::Value), optionalArgument("cards", T::Ids),
                           optionalArgument("utterance", T::Text), optionalArgument("selectedBlock", T::Text)},
                          R"({"decision": {"invoke": {"toolId": "group-into", "scope": {"currentSelection": {}},
                              "params": {"groupName": "Invoices"}}}, "cards": ["c1", "c2"]})");
}

json commandResultError(const QString &caseName, const std::exception &error)
{
    return json{{"error", json{{"case", text(caseName)}, {"text", text(CommandAgentLocalization::humanize(error))}}}};
}

/// Produces the decision of the arguments; the error's JSON when it is refused.
QCoro::Task<std::variant<Produced, json>> produceFromArguments(SessionCoordinator &space,
                                                               const CommandArguments &arguments)
{
    const std::optional<QSet<QString>> cards =
        arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt;
    // The utterance and the selected block stand for the natural-language request in flight.
    Selection &selection = space.selection();
    const bool flies = arguments.contains("utterance") || arguments.contains("selectedBlock");
    if (flies)
        selection.recordNLBlockTargetFlight(NLBlockTargetFlight{arguments.optionalText("utterance"),
                                                                arguments.optionalText("selectedBlock")});
    const QPointer<Selection> stillThere(&selection);
    std::variant<Produced, json> outcome = json::object();
    try {
        const RouterDecision decision =
            RouterDecision::fromJson(arguments.value("decision"), QStringLiteral("decision"));
        QCoro::Task<Produced> producing = commandController(space).produceCommand(decision, false, cards, {});
        outcome = co_await producing;
    } catch (const CommandGateError &error) {
        outcome = commandResultError(QStringLiteral("rejected"), error);
    } catch (const CommandError &error) {
        outcome = commandResultError(commandErrorCaseName(error.errorCase()), error);
    } catch (const StrictJsonError &error) {
        outcome = commandResultError(QStringLiteral("decoding"), error);
    } catch (const std::exception &error) {
        outcome = commandResultError(QStringLiteral("failed"), error);
    }
    if (flies && stillThere)
        stillThere->recordNLBlockTargetFlight(std::nullopt);
    co_return outcome;
}

} // namespace

void registerCommandResultCommands(CommandRegistry &registry)
{
    // What the decision would do, with nothing applied.
    registry.add({
        .id = "produce",
        .area = CommandArea::Space,
        .arguments = commandResultArguments(),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Named first: GCC 12 destroys a temporary inside `co_await` twice.
            QCoro::Task<std::variant<Produced, json>> producing = produceFromArguments(space.coordinator(), arguments);
            std::variant<Produced, json> outcome = co_await std::move(producing);
            if (const auto *error = std::get_if<json>(&outcome))
                co_return *error;
            co_return json::parse(producedJson(std::get<Produced>(outcome)).dump());
        },
    });
    // Produces the decision, then applies what it produced: the feedback and the space's command texts after it.
    registry.add({
        .id = "applyCommand",
        .area = CommandArea::Space,
        .arguments = commandResultArguments(),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            const QPointer<SessionCoordinator> coordinator(&space.coordinator());
            QCoro::Task<std::variant<Produced, json>> producing = produceFromArguments(*coordinator, arguments);
            std::variant<Produced, json> outcome = co_await std::move(producing);
            if (const auto *error = std::get_if<json>(&outcome))
                co_return *error;
            if (!coordinator)
                co_return json::object();
            const std::optional<QString> feedback = commandController(*coordinator).applyCommand(std::get<Produced>(outcome));
            // A grouping is written off the GUI thread: the texts are printed once it landed.
            space.settle();
            if (!coordinator)
                co_return json::object();
            co_return json{{"feedback", optionalText(feedback)},
                           {"lastCommandMessage", optionalText(coordinator->lastCommandMessage())},
                           {"detail", optionalText(coordinator->lastCommandFeedbackDetail())}};
        },
    });
}

} // namespace zelvo
