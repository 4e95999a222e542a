// The requests the space's menu commands leave for the command bar, as commands: reading the pending one, taking it
// (as the bar does once it shows it) and cancelling the flow-block split by its stamp (the bar's cancel).

#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/command_bar/produced_json.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_command.h"

#include <QUuid>

namespace zelvo {

using namespace command_json;

namespace {

using MenuRouteRequest = CommandBarModel::PresentationRequest;

// Turns the variant into an object whose "case" key tells the reader which other keys to expect.
// The tests run one after the other and each returns, so the order among them does not matter.
json menuRouteContentJson(const MenuRouteRequest::Content &content)
{
    if (const auto *started = std::get_if<MenuRouteRequest::Started>(&content))
        return json{{"case", "started"}, {"blockName", text(started->blockName)}};
    // The progress is printed as the line slotProgressLine builds from it and the block name, so a
    // reader gets text and not the raw progress value.
    if (const auto *progress = std::get_if<MenuRouteRequest::Progress>(&content))
        return json{{"case", "progress"},
                    {"blockName", text(progress->blockName)},
                    {"text", text(CommandBarModel::slotProgressLine(progress->progress, progress->blockName))}};
    // The produced value is dumped to text and parsed again, which yields a value of the json type
    // used here whatever type producedJson returns.
    if (const auto *produced = std::get_if<MenuRouteRequest::ProducedContent>(&content))
        return json{{"case", "produced"},
                    {"produced", json::parse(producedJson(produced->produced).dump())},
                    {"selection", sortedIds(produced->selection)}};
    // Reached once the other three cases are ruled out. std::get throws if the variant holds
    // something else, so a new content case needs a branch above this line.
    const auto &failed = std::get<MenuRouteRequest::Failed>(content);
    return json{{"case", "failed"}, {"text", text(CommandAgentLocalization::humanize(failed.error))}};
}

/// The pending request, or null.
json menuRouteRequestJson(const OptCommandBarPresentationRequest &request)
{
    // Gives JSON null, so the key in the state object stays present when nothing is pending.
    if (!request)
        return nullptr;
    // The id is printed without braces, a form QUuid::fromString reads back, so it can be handed
    // as it is to consumeCommandBarPresentationRequest. An origin other than Menu prints as
    // "naturalLanguage".
    return json{{"id", text(request->id.toString(QUuid::WithoutBraces))},
                {"origin", request->origin == CommandBarModel::PresentationOrigin::Menu ? "menu" : "naturalLanguage"},
                {"startedAt", qint64(request->startedAt)},
                {"content", menuRouteContentJson(request->content)}};
}

// The common answer of the three commands below. Those that change something call it after their
// change, so the caller sees whether a request is still pending.
json menuRouteStateJson(SessionCoordinator &space)
{
    const CommandController &commands = commandController(space);
    return json{{"commandBarPresentationRequest", menuRouteRequestJson(commands.commandBarPresentationRequest())},
                {"menuCommandsInFlight", commands.menuCommandsInFlight()}};
}

} // namespace

void registerMenuRouteCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Only looks: the request stays pending until it is consumed.
    registry.add({
        .id = "commandBarPresentationRequest",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) { return menuRouteStateJson(space.coordinator()); },
    });
    registry.add({
        .id = "consumeCommandBarPresentationRequest",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("id", T::Text)},
                                    R"({"id": "2f1c0d3e-6a55-4e0b-9d7e-1b2a3c4d5e6f"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // A text that is no UUID becomes the null QUuid and is passed on without an error. The
            // state returned below is the way to see whether the request was taken.
            commandController(space.coordinator())
                .consumeCommandBarPresentationRequest(QUuid::fromString(arguments.text("id")));
            return menuRouteStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "cancelMenuCommand",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("startedAt", T::Integer)}, R"({"startedAt": 1200000000})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The stamp is unsigned in the controller and signed in the command's JSON. This cast
            // undoes the one in menuRouteRequestJson, so a printed startedAt can be passed back
            // unchanged.
            commandController(space.coordinator()).cancelMenuCommand(quint64(arguments.integer("startedAt")));
            return menuRouteStateJson(space.coordinator());
        },
    });
}

} // namespace zelvo
