#include "app/shell/app_area_commands.h"

#include "app/shell/app_command_host.h"
#include "app/shell/app_external_links.h"
#include "kit/commands/command_registry.h"

#include <nlohmann/json.hpp>

namespace zelvo {

using nlohmann::json;

namespace {

/// A command that asks the host for one operation built from the state; `when` tells whether the state allows it.
CommandSpec hostCommand(const char *id, std::function<bool(const AppCommandState &)> when,
                        std::function<AppOperationRequest(const AppCommandState &)> request)
{
    return CommandSpec{
        .id = QString::fromLatin1(id),
        .area = CommandArea::App,
        .run = [when = std::move(when), request = std::move(request)](CommandSpace &space, const CommandArguments &) {
            const AppCommandContext &context = AppCommandContext::of(space);
            if (when && !when(context.state()))
                return json{{"ran", false}};
            context.host().run(request(context.state()));
            return json{{"ran", true}};
        },
    };
}

/// A command that asks the host for `request` while a space is open.
CommandSpec openSpaceCommand(const char *id, AppOperationRequest request)
{
    return hostCommand(
        id, [](const AppCommandState &state) { return state.hasModel && state.space.has_value(); },
        [request = std::move(request)](const AppCommandState &) { return request; });
}

void registerAppCommands(CommandRegistry &registry)
{
    const auto hasModel = [](const AppCommandState &state) { return state.hasModel; };

    // Searching the open space (or every space) and stepping through its matches.
    registry.add(openSpaceCommand("focusSearch", {.operation = AppOperation::OpenSearch}));
    registry.add(openSpaceCommand("focusSearchAllSpaces",
                                  {.operation = AppOperation::OpenSearch, .expandOtherResults = true}));
    registry.add(openSpaceCommand("nextMatch", {.operation = AppOperation::NextMatch}));
    registry.add(openSpaceCommand("previousMatch", {.operation = AppOperation::PreviousMatch}));

    // The open space's panels.
    registry.add(openSpaceCommand("toggleInspector", {.operation = AppOperation::ToggleInspector}));
    registry.add(openSpaceCommand("toggleOutline", {.operation = AppOperation::ToggleOutline}));
    registry.add(openSpaceCommand("toggleHistory", {.operation = AppOperation::ToggleHistory}));
    registry.add(openSpaceCommand("openReviewInbox", {.operation = AppOperation::OpenReviewInbox}));

    // Updates, help and feedback.
    registry.add(hostCommand(
        "checkForUpdates", [](const AppCommandState &state) { return state.canCheckForUpdates; },
        [](const AppCommandState &) { return AppOperationRequest{.operation = AppOperation::CheckForUpdates}; }));
    registry.add(hostCommand("openHelp", {}, [](const AppCommandState &state) {
        return AppOperationRequest{.operation = AppOperation::OpenUrl,
                                   .urls = {AppExternalLinks::helpCenterURL(state.preferredLocalizations)}};
    }));
    registry.add(hostCommand("shortcutCheatsheet", hasModel, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::ToggleShortcutCheatsheet};
    }));
    registry.add(hostCommand("sendFeedback", {}, [](const AppCommandState &state) {
        return AppOperationRequest{.operation = AppOperation::OpenUrl,
                                   .urls = {AppExternalLinks::feedbackMailURL(state.versionText)}};
    }));
    registry.add(hostCommand("replayOnboarding", {}, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::ReplayOnboarding};
    }));
}

} // namespace

const AppCommandContext &AppCommandContext::of(const CommandSpace &space)
{
    const auto *context = dynamic_cast<const AppCommandContext *>(&space);
    Q_ASSERT_X(context, "AppCommandContext::of", "an application command runs in the application's context");
    return *context;
}

const CommandRegistry &appCommandRegistry()
{
    static const CommandRegistry registry = [] {
        CommandRegistry built;
        registerAppCommands(built);
        return built;
    }();
    return registry;
}

void runAppCommand(const QString &commandId, AppCommandHost &host, const AppCommandState &state,
                   const json &arguments)
{
    const CommandSpec *command = appCommandRegistry().find(commandId);
    Q_ASSERT_X(command, "runAppCommand", "the application registers the command");
    if (!command)
        return;
    AppCommandContext context(host, state);
    CommandRegistry::run(*command, context, arguments);
}

} // namespace zelvo
