#include "app/shell/app_area_commands.h"

#include "app/shell/app_command_host.h"
#include "app/shell/app_external_links.h"
#include "kit/commands/command_arguments.h"
#include "kit/commands/command_registry.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {

using nlohmann::json;

// Selection actions ------------------------------------------------------------------------------------------------

using TargetKind = CanvasMenuTarget::Kind;

namespace {

bool isCards(TargetKind target)
{
    return target == TargetKind::SingleCard || target == TargetKind::MultiCard;
}

} // namespace

nlohmann::json jsonIds(const QStringList &ids)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString &id : ids)
        array.push_back(id.toStdString());
    return array;
}

std::optional<CanvasActionKind> openActionKind(TargetKind target)
{
    return target == TargetKind::SingleCard ? std::optional(CanvasActionKind::Open) : std::nullopt;
}

std::optional<CanvasActionKind> revealActionKind(TargetKind target)
{
    return target == TargetKind::SingleCard ? std::optional(CanvasActionKind::RevealInFinder) : std::nullopt;
}

std::optional<CanvasActionKind> removeActionKind(TargetKind target)
{
    if (isCards(target))
        return CanvasActionKind::RemoveFromSpace;
    return target == TargetKind::Group ? std::optional(CanvasActionKind::RemoveGroup) : std::nullopt;
}

std::optional<CanvasActionKind> previewActionKind(TargetKind target)
{
    return isCards(target) ? std::optional(CanvasActionKind::TogglePreview) : std::nullopt;
}

std::optional<CanvasActionKind> compareActionKind(TargetKind target)
{
    return isCards(target) ? std::optional(CanvasActionKind::Compare) : std::nullopt;
}

std::optional<RegisteredCall> removeCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    if (kind == CanvasActionKind::RemoveGroup)
        return RegisteredCall{QStringLiteral("requestGroupRemove"),
                              nlohmann::json{{"group", target.groupId.toStdString()}}};
    if (kind != CanvasActionKind::RemoveFromSpace)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("removeCards"), nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

std::optional<CanvasActionKind> trashActionKind(TargetKind target)
{
    switch (target) {
    case TargetKind::SingleCard:
    case TargetKind::MultiCard: return CanvasActionKind::Trash;
    case TargetKind::Group: return CanvasActionKind::TrashMembers;
    default: return std::nullopt;
    }
}

std::optional<std::optional<QSet<QString>>> exportScopeCards(const AppCommandState &state, const QString &scope)
{
    if (!state.hasModel || !state.space || state.space->isArchived)
        return std::nullopt;
    using Cards = std::optional<QSet<QString>>;
    const AppCommandSpaceState &open = *state.space;
    if (scope == QLatin1String("all"))
        return std::make_optional<Cards>(std::nullopt);
    if (scope == QLatin1String("selection") && !open.selectedCardIds.isEmpty())
        return std::make_optional<Cards>(open.selectedCardIds);
    // When the group selection is gone by the time of the click there is no group to export; exporting the whole
    // space instead would surprise the user.
    if (scope == QLatin1String("group") && open.selectedGroupMemberCardIds)
        return std::make_optional<Cards>(*open.selectedGroupMemberCardIds);
    return std::nullopt;
}

std::optional<CanvasActionKind> moveToDirectoryKind(TargetKind target)
{
    switch (target) {
    case TargetKind::SingleCard:
    case TargetKind::MultiCard: return CanvasActionKind::MoveToDirectory;
    case TargetKind::Group: return CanvasActionKind::MoveMembersToDirectory;
    default: return std::nullopt;
    }
}

std::optional<RegisteredCall> moveToDirectoryCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    if (kind == CanvasActionKind::MoveMembersToDirectory)
        return RegisteredCall{QStringLiteral("requestMoveGroupMembers"),
                              nlohmann::json{{"group", target.groupId.toStdString()}}};
    if (kind != CanvasActionKind::MoveToDirectory)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("requestMoveToDirectory"),
                          nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

std::optional<RegisteredCall> previewCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    if (kind != CanvasActionKind::TogglePreview)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("toggleCardPreview"), nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

std::optional<RegisteredCall> compareCall(CanvasActionKind kind, const CanvasMenuTarget &target)
{
    if (kind != CanvasActionKind::Compare)
        return std::nullopt;
    return RegisteredCall{QStringLiteral("compare"), nlohmann::json{{"cards", jsonIds(target.cardIds)}}};
}

// The application's commands ------------------------------------------------------------------------------------

namespace {

using StateRule = std::function<bool(const AppCommandState &)>;
using RequestReader = std::function<AppOperationRequest(const AppCommandState &, const CommandArguments &)>;

/// A command that asks the host for one operation built from the state and the arguments; `when` tells whether
/// the state allows it (none: always).
CommandSpec hostCommand(const char *id, ArgumentSchema arguments, StateRule when, RequestReader request)
{
    return CommandSpec{
        .id = QString::fromLatin1(id),
        .area = CommandArea::App,
        .arguments = std::move(arguments),
        .run = [when = std::move(when), request = std::move(request)](CommandSpace &space,
                                                                      const CommandArguments &given) {
            const AppCommandContext &context = AppCommandContext::of(space);
            if (when && !when(context.state()))
                return json{{"ran", false}};
            context.host().run(request(context.state(), given));
            return json{{"ran", true}};
        },
    };
}

/// A command without arguments whose request depends on the state alone.
CommandSpec hostCommand(const char *id, StateRule when,
                        std::function<AppOperationRequest(const AppCommandState &)> request)
{
    return hostCommand(id, {}, std::move(when),
                       [request = std::move(request)](const AppCommandState &state, const CommandArguments &) {
                           return request(state);
                       });
}

bool hasModel(const AppCommandState &state)
{
    return state.hasModel;
}

bool hasOpenSpace(const AppCommandState &state)
{
    return state.hasModel && state.space.has_value();
}

/// A command that asks the host for `request` while a space is open.
CommandSpec openSpaceCommand(const char *id, AppOperationRequest request)
{
    return hostCommand(id, &hasOpenSpace, [request = std::move(request)](const AppCommandState &) { return request; });
}

/// A command that asks the host for `operation` on the open space.
CommandSpec onTheOpenSpace(const char *id, AppOperation operation, StateRule when)
{
    return hostCommand(id, std::move(when), [operation](const AppCommandState &state) {
        return AppOperationRequest{.operation = operation, .id = state.space->sessionId};
    });
}

void registerSpaceAndShelfCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add(hostCommand(
        "newWorkspace",
        ArgumentSchema({requiredArgument(QStringLiteral("source"), T::Text)},
                       QStringLiteral(R"({"source": "file:///tmp/photos"})")),
        &hasModel, [](const AppCommandState &, const CommandArguments &arguments) {
            return AppOperationRequest{.operation = AppOperation::NewWorkspace,
                                       .urls = {QUrl(arguments.text("source"), QUrl::StrictMode)}};
        }));
    // The host asks for the files itself: its panel is window-modal and answers later.
    registry.add(openSpaceCommand("addFiles", {.operation = AppOperation::AddFiles}));
    registry.add(hostCommand(
        "addToShelf",
        ArgumentSchema({requiredArgument(QStringLiteral("files"), T::Ids)},
                       QStringLiteral(R"({"files": ["file:///tmp/a.txt"]})")),
        [](const AppCommandState &state) { return state.hasModel && state.canImportToShelf; },
        [](const AppCommandState &, const CommandArguments &arguments) {
            AppOperationRequest request{.operation = AppOperation::AddToShelf};
            for (const QString &file : arguments.ids("files"))
                request.urls.append(QUrl(file, QUrl::StrictMode));
            return request;
        }));
    registry.add(hostCommand("showShelf", &hasModel, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::ShowShelf};
    }));
    registry.add(onTheOpenSpace("editWorkspace", AppOperation::EditWorkspace, &hasOpenSpace));
    registry.add(onTheOpenSpace("archiveWorkspace", AppOperation::ArchiveWorkspace, [](const AppCommandState &state) {
        return hasOpenSpace(state) && !state.space->isArchived;
    }));
    registry.add(hostCommand("archivedSpaces", &hasModel, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::ShowArchivedSpaces};
    }));
    registry.add(hostCommand("switchWorkspace",
                             ArgumentSchema({requiredArgument(QStringLiteral("space"), T::Text)},
                                            QStringLiteral(R"({"space": "s1"})")),
                             &hasModel, [](const AppCommandState &, const CommandArguments &arguments) {
                                 return AppOperationRequest{.operation = AppOperation::SwitchWorkspace,
                                                            .id = arguments.text("space")};
                             }));
}

/// An item of the selection: the canvas action that the live target takes (none: nothing runs), carried out by
/// its registered space command while the target still allows it, else asked of the host.
CommandSpec selectionItemCommand(const char *id, KindMapping mapping, RegisteredAction registered = nullptr)
{
    return CommandSpec{
        .id = QString::fromLatin1(id),
        .area = CommandArea::App,
        .run = [mapping, registered](CommandSpace &space, const CommandArguments &) {
            const AppCommandContext &context = AppCommandContext::of(space);
            if (!hasOpenSpace(context.state()))
                return json{{"ran", false}};
            const AppCommandSpaceState &open = *context.state().space;
            const std::optional<CanvasActionKind> kind = mapping(open.target.kind);
            if (!kind)
                return json{{"ran", false}};
            const std::optional<RegisteredCall> call = registered ? registered(*kind, open.target) : std::nullopt;
            if (!call) {
                context.host().run({.operation = AppOperation::CanvasAction, .kind = kind});
                return json{{"ran", true}};
            }
            if (!hasEnabled(open.currentActions, *kind))
                return json{{"ran", false}};
            context.host().runCommand(call->commandId, call->arguments);
            return json{{"ran", true}};
        },
    };
}

/// Moving the live selection's files, or its group's members, into the folder given: the space reviews the move.
CommandSpec moveToDirectoryAppCommand()
{
    return CommandSpec{
        .id = QStringLiteral("moveToDirectory"),
        .area = CommandArea::App,
        .arguments = ArgumentSchema({requiredArgument(QStringLiteral("directory"), ArgumentType::Text)},
                                    QStringLiteral(R"({"directory": "/tmp/out"})")),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const AppCommandContext &context = AppCommandContext::of(space);
            if (!hasOpenSpace(context.state()))
                return json{{"ran", false}};
            const AppCommandSpaceState &open = *context.state().space;
            const std::optional<CanvasActionKind> kind = moveToDirectoryKind(open.target.kind);
            std::optional<RegisteredCall> call = kind ? moveToDirectoryCall(*kind, open.target) : std::nullopt;
            if (!call || !hasEnabled(open.currentActions, *kind))
                return json{{"ran", false}};
            call->arguments["directory"] = arguments.text("directory").toStdString();
            context.host().runCommand(call->commandId, call->arguments);
            return json{{"ran", true}};
        },
    };
}

/// Exporting copies of the cards of a scope into a folder, in the subfolders the space suggests.
CommandSpec exportCardsAppCommand()
{
    return CommandSpec{
        .id = QStringLiteral("exportCards"),
        .area = CommandArea::App,
        .arguments = ArgumentSchema({requiredArgument(QStringLiteral("scope"), ArgumentType::Text)
                                         .oneOf({QStringLiteral("all"), QStringLiteral("selection"),
                                                 QStringLiteral("group")}),
                                     requiredArgument(QStringLiteral("root"), ArgumentType::Text)},
                                    QStringLiteral(R"({"scope": "selection", "root": "/tmp/out"})")),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const AppCommandContext &context = AppCommandContext::of(space);
            const std::optional<std::optional<QSet<QString>>> cards =
                exportScopeCards(context.state(), arguments.text("scope"));
            const QString root = arguments.text("root");
            if (!cards || !root.startsWith(u'/'))
                return json{{"ran", false}};
            const QUrl rootUrl = QUrl::fromLocalFile(root);
            const std::optional<QHash<QString, QString>> names = context.host().suggestedSubdirNames(*cards, rootUrl);
            if (!names)
                return json{{"ran", false}};
            context.host().run({.operation = AppOperation::ExportCards,
                                .cardIds = *cards,
                                .urls = {rootUrl},
                                .subdirNames = *names});
            return json{{"ran", true}};
        },
    };
}

void registerSelectionItems(CommandRegistry &registry)
{
    registry.add(moveToDirectoryAppCommand());
    registry.add(exportCardsAppCommand());
    registry.add(selectionItemCommand("trash", &trashActionKind));
    registry.add(selectionItemCommand("open", &openActionKind));
    registry.add(selectionItemCommand("revealInFinder", &revealActionKind));
    registry.add(selectionItemCommand("removeFromSpace", &removeActionKind, &removeCall));

    // Renaming one card by hand, or the selected cards by a template or by suggestion.
    registry.add(hostCommand(
        "manualRename",
        [](const AppCommandState &state) { return hasOpenSpace(state) && state.space->selectedCardIds.size() == 1; },
        [](const AppCommandState &state) {
            return AppOperationRequest{.operation = AppOperation::ManualRename,
                                       .id = *state.space->selectedCardIds.cbegin()};
        }));
    for (const auto &[id, operation] : {std::pair("templateRename", AppOperation::TemplateRename),
                                        std::pair("smartRename", AppOperation::SmartRename)}) {
        registry.add(hostCommand(id, &hasOpenSpace, [operation](const AppCommandState &state) {
            return AppOperationRequest{.operation = operation, .cardIds = state.space->selectedCardIds};
        }));
    }

    // Select-all belongs to whatever has the keyboard focus (a text field, or the canvas): the command names the
    // shortcut and leaves the key to the focus.
    registry.add(CommandSpec{
        .id = QStringLiteral("selectAll"),
        .area = CommandArea::App,
        .run = [](CommandSpace &, const CommandArguments &) { return json{{"ran", false}}; },
    });
}

/// The host's rule partition `kind` of the selection or of the whole canvas (`operation` tells which), while a
/// space is open; the dimension is the command's argument.
CommandSpec dimensionCanvasCommand(const char *id, AppOperation operation, CanvasActionKind kind)
{
    QStringList names;
    for (PartitionDimension dimension : kPartitionDimensions)
        names.append(partitionDimensionName(dimension));
    return hostCommand(id,
                       ArgumentSchema({requiredArgument(QStringLiteral("dimension"), ArgumentType::Text).oneOf(names)},
                                      QStringLiteral(R"({"dimension": "type"})")),
                       &hasOpenSpace, [operation, kind](const AppCommandState &, const CommandArguments &arguments) {
                           return AppOperationRequest{
                               .operation = operation,
                               .kind = kind,
                               .dimension = partitionDimensionFromName(arguments.text("dimension"))};
                       });
}

void registerOrganizeItems(CommandRegistry &registry)
{
    using Op = AppOperation;
    using Kind = CanvasActionKind;
    // What the host carries out once these operations exist; the menu keeps their items disabled until then.
    registry.add(openSpaceCommand("smartOrganize", {.operation = Op::WholeSpaceCanvasAction, .kind = Kind::Organize}));
    registry.add(dimensionCanvasCommand("organizeByRule", Op::WholeSpaceCanvasAction, Kind::PartitionSelection));
    registry.add(openSpaceCommand("relocateSelection", {.operation = Op::CanvasAction, .kind = Kind::Relocate}));
    registry.add(
        openSpaceCommand("relocateWholeSpace", {.operation = Op::WholeSpaceCanvasAction, .kind = Kind::Relocate}));
    registry.add(
        openSpaceCommand("smartPartitionSelection", {.operation = Op::CanvasAction, .kind = Kind::PartitionSmart}));
    registry.add(dimensionCanvasCommand("partitionSelectionByRule", Op::CanvasAction, Kind::PartitionSelection));
    registry.add(openSpaceCommand("groupSmart", {.operation = Op::CanvasAction, .kind = Kind::GroupSmart}));
    registry.add(openSpaceCommand("subdivideSmart", {.operation = Op::CanvasAction, .kind = Kind::SubdivideSmart}));
    registry.add(dimensionCanvasCommand("subdivideByRule", Op::CanvasAction, Kind::SubdividePartition));

    // The selected group's destination folder, picked in the window's panel.
    registry.add(openSpaceCommand("changeGroupDestination", {.operation = Op::GroupDestinationAction,
                                                             .kind = Kind::ChangeGroupDestination}));
    // The moves the open space's groups wait for, reviewed at once, while the space is still in the list.
    registry.add(hostCommand(
        "reviewPendingMoves",
        [](const AppCommandState &state) {
            return hasOpenSpace(state)
                   && std::any_of(state.workspaces.cbegin(), state.workspaces.cend(),
                                  [&state](const AppCommandWorkspace &w) { return w.id == state.space->sessionId; });
        },
        [](const AppCommandState &state) {
            return AppOperationRequest{.operation = AppOperation::ReviewPendingMoves, .id = state.space->sessionId};
        }));

    QStringList alignments;
    for (AlignmentAction action : kAlignmentActions)
        alignments.append(alignmentActionName(action));
    registry.add(hostCommand(
        "alignSelection",
        ArgumentSchema({requiredArgument(QStringLiteral("action"), ArgumentType::Text).oneOf(alignments)},
                       QStringLiteral(R"({"action": "alignLeft"})")),
        &hasOpenSpace, [](const AppCommandState &, const CommandArguments &arguments) {
            return AppOperationRequest{.operation = AppOperation::CanvasAction,
                                       .kind = CanvasActionKind::AlignCards,
                                       .alignment = alignmentActionFromName(arguments.text("action"))};
        }));
}

void registerAppCommands(CommandRegistry &registry)
{
    registerSpaceAndShelfCommands(registry);
    registerSelectionItems(registry);
    registerOrganizeItems(registry);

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
    registry.add(hostCommand("shortcutCheatsheet", &hasModel, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::ToggleShortcutCheatsheet};
    }));
    registry.add(hostCommand("sendFeedback", {}, [](const AppCommandState &state) {
        return AppOperationRequest{.operation = AppOperation::OpenUrl,
                                   .urls = {AppExternalLinks::feedbackMailURL(state.versionText)}};
    }));
    registry.add(hostCommand("replayOnboarding", {}, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::ReplayOnboarding};
    }));

    // The application itself: its main window brought to the front, and quitting.
    registry.add(hostCommand("openMainWindow", {}, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::OpenMainWindow};
    }));
    registry.add(hostCommand("quit", {}, [](const AppCommandState &) {
        return AppOperationRequest{.operation = AppOperation::Quit};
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
