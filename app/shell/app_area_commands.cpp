#include "app/shell/app_area_commands.h"

#include "app/shell/app_command_host.h"
#include "app/shell/app_external_links.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/commands/command_arguments.h"
#include "kit/commands/command_registry.h"
#include "kit/updates/app_update_controller.h"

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
using Offered = std::function<bool(const AppCommandHost &)>;

/// Every application command with what it needs of a host: the one table of the application's operations.
struct AppCommandTable
{
    CommandRegistry registry;
    QHash<QString, Offered> offered;

    void add(CommandSpec spec, Offered needs)
    {
        offered.insert(spec.id, std::move(needs));
        registry.add(std::move(spec));
    }
};

// What a body answers: it ran; the state refused it; or the state allowed it but this host lacks what it needs
// (the model, the window, the tray, or an operation the application does not carry out yet).
json ran()
{
    return json{{"ran", true}};
}

json refused()
{
    return json{{"ran", false}};
}

json missing(const char *what)
{
    return json{{"ran", false}, {"missing", what}};
}

bool hasModel(const AppCommandState &state)
{
    return state.hasModel;
}

bool hasOpenSpace(const AppCommandState &state)
{
    return state.hasModel && state.space.has_value();
}

bool always(const AppCommandHost &)
{
    return true;
}

bool opensUrls(const AppCommandHost &host)
{
    return host.opensUrls();
}

/// Offered while the host runs the registered space command `commandId`.
Offered spaceCommand(const char *commandId)
{
    return [id = QString::fromLatin1(commandId)](const AppCommandHost &host) { return host.offersCommand(id); };
}

/// The space open in the model now, while it is the one the state was read from.
std::shared_ptr<SessionCoordinator> openSpaceOf(const AppCommandContext &context)
{
    const std::shared_ptr<AppModel> model = context.host().model();
    const std::shared_ptr<SessionCoordinator> &open = model ? model->coordinator() : nullptr;
    if (!open || !context.state().space || open->context().sessionId() != context.state().space->sessionId)
        return nullptr;
    return open;
}

/// A command whose body `body` runs with the context once `when` allows the state (none: always).
CommandSpec appCommand(const char *id, ArgumentSchema arguments, StateRule when,
                       std::function<json(const AppCommandContext &, const CommandArguments &)> body)
{
    return CommandSpec{
        .id = QString::fromLatin1(id),
        .area = CommandArea::App,
        .arguments = std::move(arguments),
        .run = [when = std::move(when), body = std::move(body)](CommandSpace &space, const CommandArguments &given) {
            const AppCommandContext &context = AppCommandContext::of(space);
            if (when && !when(context.state()))
                return refused();
            return body(context, given);
        },
    };
}

/// A command whose body needs the application model.
CommandSpec modelCommand(const char *id, ArgumentSchema arguments, StateRule when,
                         std::function<void(AppModel &, const CommandArguments &)> body)
{
    return appCommand(id, std::move(arguments), std::move(when),
                      [body = std::move(body)](const AppCommandContext &context, const CommandArguments &given) {
                          const std::shared_ptr<AppModel> model = context.host().model();
                          if (!model)
                              return missing("model");
                          body(*model, given);
                          return ran();
                      });
}

/// A command whose body needs the open space (the one the state was read from).
CommandSpec spaceBody(const char *id, StateRule when,
                      std::function<json(const AppCommandContext &, const std::shared_ptr<SessionCoordinator> &)> body)
{
    return appCommand(id, {}, std::move(when),
                      [body = std::move(body)](const AppCommandContext &context, const CommandArguments &) {
                          const std::shared_ptr<SessionCoordinator> open = openSpaceOf(context);
                          if (!open)
                              return missing("model");
                          return body(context, open);
                      });
}

/// A command that hands `url` of the state to the desktop.
CommandSpec linkCommand(const char *id, std::function<QUrl(const AppCommandState &)> url)
{
    return appCommand(id, {}, {}, [url = std::move(url)](const AppCommandContext &context, const CommandArguments &) {
        const QUrl link = url(context.state());
        if (!context.host().opensUrls())
            return missing("desktop");
        if (!context.host().openUrl(link)) {
            qCWarning(lcMenus) << "[AppCommands] the desktop could not open" << link.scheme() << "link";
            if (const auto tell = context.host().windowHooks().linkNotOpened)
                tell(link);
        }
        return ran();
    });
}

/// A command that calls the tray's hook `hook`.
CommandSpec trayCommand(const char *id, std::function<void()> AppTrayHooks::*hook)
{
    return appCommand(id, {}, {}, [hook](const AppCommandContext &context, const CommandArguments &) {
        const std::function<void()> call = context.host().trayHooks().*hook;
        if (!call)
            return missing("tray");
        call();
        return ran();
    });
}

ArgumentSchema spaceArgument()
{
    return ArgumentSchema({requiredArgument(QStringLiteral("space"), ArgumentType::Text)},
                          QStringLiteral(R"({"space": "s1"})"));
}

void registerSpaceAndShelfCommands(AppCommandTable &table)
{
    using T = ArgumentType;
    table.add(modelCommand("newWorkspace",
                           ArgumentSchema({requiredArgument(QStringLiteral("source"), T::Text)},
                                          QStringLiteral(R"({"source": "file:///tmp/photos"})")),
                           &hasModel,
                           [](AppModel &model, const CommandArguments &arguments) {
                               // Only local folders can hold a space's files.
                               const QUrl source(arguments.text("source"), QUrl::StrictMode);
                               if (source.isLocalFile())
                                   model.newWorkspace(source.toLocalFile());
                           }),
              &always);
    // The window asks for the files itself: its panel is window-modal and answers later, and the picker then adds
    // to this space only if it is still open.
    table.add(spaceBody("addFiles", &hasOpenSpace,
                        [](const AppCommandContext &context, const std::shared_ptr<SessionCoordinator> &open) {
                            const AppWindowHooks hooks = context.host().windowHooks();
                            if (!hooks.addToSpace)
                                return missing("window");
                            if (!open->editGate().orderChangeAvailability().isAvailable())
                                return refused();
                            hooks.addToSpace(open, false);
                            return ran();
                        }),
              [](const AppCommandHost &host) { return bool(host.windowHooks().addToSpace); });
    // The files chosen in the window's panel go onto the shelf; only local files can.
    table.add(modelCommand("addToShelf",
                           ArgumentSchema({requiredArgument(QStringLiteral("files"), T::Ids)},
                                          QStringLiteral(R"({"files": ["file:///tmp/a.txt"]})")),
                           [](const AppCommandState &state) { return state.hasModel && state.canImportToShelf; },
                           [](AppModel &model, const CommandArguments &arguments) {
                               QStringList paths;
                               for (const QString &file : arguments.ids("files")) {
                                   const QUrl url(file, QUrl::StrictMode);
                                   if (url.isLocalFile())
                                       paths.append(url.toLocalFile());
                               }
                               model.addFilesToShelf(paths);
                           }),
              &always);
    table.add(modelCommand("showShelf", {},
                           [](const AppCommandState &state) { return state.hasModel && state.shelfFeatureEnabled; },
                           [](AppModel &model, const CommandArguments &) { model.showShelf(); }),
              &always);
    table.add(modelCommand("editWorkspace", spaceArgument(),
                           [](const AppCommandState &state) {
                               return hasOpenSpace(state) && !state.space->isIngestPlacementInFlight;
                           },
                           [](AppModel &model, const CommandArguments &arguments) {
                               model.presentWorkspaceEditor(arguments.text("space"));
                           }),
              &always);
    table.add(modelCommand("archiveWorkspace", spaceArgument(),
                           [](const AppCommandState &state) { return hasOpenSpace(state) && !state.space->isArchived; },
                           [](AppModel &model, const CommandArguments &arguments) {
                               model.archiveWorkspace(arguments.text("space"));
                           }),
              &always);
    table.add(modelCommand("archivedSpaces", {}, &hasModel,
                           [](AppModel &model, const CommandArguments &) {
                               model.setEditingWorkspaceID(std::nullopt);
                               model.setPresentedSheet(AppModel::PresentedSheet::ArchivedSpaces);
                           }),
              &always);
    table.add(modelCommand("switchWorkspace", spaceArgument(), &hasModel,
                           [](AppModel &model, const CommandArguments &arguments) {
                               model.navigateToWorkspace(arguments.text("space"));
                           }),
              &always);
}

/// An item of the selection: the canvas action that the live target takes (none: nothing runs), carried out by
/// its registered space command while the target still allows it. Without such a command the application does
/// not carry the action out yet.
CommandSpec selectionItemCommand(const char *id, KindMapping mapping, RegisteredAction registered = nullptr)
{
    return appCommand(id, {}, &hasOpenSpace,
                      [mapping, registered](const AppCommandContext &context, const CommandArguments &) {
                          const AppCommandSpaceState &open = *context.state().space;
                          const std::optional<CanvasActionKind> kind = mapping(open.target.kind);
                          if (!kind)
                              return refused();
                          const std::optional<RegisteredCall> call =
                              registered ? registered(*kind, open.target) : std::nullopt;
                          if (!call)
                              return missing("operation");
                          if (!hasEnabled(open.currentActions, *kind))
                              return refused();
                          context.host().runCommand(call->commandId, call->arguments);
                          return ran();
                      });
}

/// Opening or revealing the one selected card's file, while the canvas offers it, the way its context menu does.
CommandSpec cardFileCommand(const char *id, KindMapping mapping)
{
    return appCommand(id, {}, &hasOpenSpace, [mapping](const AppCommandContext &context, const CommandArguments &) {
        const AppCommandSpaceState &open = *context.state().space;
        const std::optional<CanvasActionKind> kind = mapping(open.target.kind);
        if (!kind || open.target.cardIds.size() != 1 || !hasEnabled(open.currentActions, *kind))
            return refused();
        const AppWindowHooks hooks = context.host().windowHooks();
        if (!hooks.cardFileAction)
            return missing("window");
        if (!hooks.cardFileAction(open.sessionId, *kind, open.target.cardIds.constFirst()))
            return refused();
        return ran();
    });
}

/// The window shows the canvas whose context menu opens and reveals files.
bool opensCardFiles(const AppCommandHost &host)
{
    return bool(host.windowHooks().cardFileAction);
}

/// Trashing the live selection's files, or its group's members: the space asks for confirmation first.
CommandSpec trashAppCommand()
{
    return appCommand("trash", {}, &hasOpenSpace, [](const AppCommandContext &context, const CommandArguments &) {
        const AppCommandSpaceState &open = *context.state().space;
        const std::optional<CanvasActionKind> kind = trashActionKind(open.target.kind);
        std::optional<QSet<QString>> cards;
        if (kind == CanvasActionKind::Trash && !open.selectedCardIds.isEmpty())
            cards = open.selectedCardIds;
        else if (kind == CanvasActionKind::TrashMembers && open.selectedGroupMemberCardIds)
            cards = *open.selectedGroupMemberCardIds;
        if (!cards)
            return refused();
        QStringList ids(cards->cbegin(), cards->cend());
        ids.sort();
        context.host().runCommand(QStringLiteral("requestTrashCards"), json{{"cards", jsonIds(ids)}});
        return ran();
    });
}

/// Moving the live selection's files, or its group's members, into the folder given: the space reviews the move.
CommandSpec moveToDirectoryAppCommand()
{
    return appCommand(
        "moveToDirectory",
        ArgumentSchema({requiredArgument(QStringLiteral("directory"), ArgumentType::Text)},
                       QStringLiteral(R"({"directory": "/tmp/out"})")),
        &hasOpenSpace, [](const AppCommandContext &context, const CommandArguments &arguments) {
            const AppCommandSpaceState &open = *context.state().space;
            const std::optional<CanvasActionKind> kind = moveToDirectoryKind(open.target.kind);
            std::optional<RegisteredCall> call = kind ? moveToDirectoryCall(*kind, open.target) : std::nullopt;
            if (!call || !hasEnabled(open.currentActions, *kind))
                return refused();
            call->arguments["directory"] = arguments.text("directory").toStdString();
            context.host().runCommand(call->commandId, call->arguments);
            return ran();
        });
}

/// Exporting copies of the cards of a scope into a folder, in the subfolders the space suggests. The copies run
/// on the space's apply runner; the notices show how the export went.
CommandSpec exportCardsAppCommand()
{
    return appCommand(
        "exportCards",
        ArgumentSchema({requiredArgument(QStringLiteral("scope"), ArgumentType::Text)
                            .oneOf({QStringLiteral("all"), QStringLiteral("selection"), QStringLiteral("group")}),
                        requiredArgument(QStringLiteral("root"), ArgumentType::Text)},
                       QStringLiteral(R"({"scope": "selection", "root": "/tmp/out"})")),
        {}, [](const AppCommandContext &context, const CommandArguments &arguments) {
            const std::optional<std::optional<QSet<QString>>> cards =
                exportScopeCards(context.state(), arguments.text("scope"));
            const QString root = arguments.text("root");
            if (!cards || !root.startsWith(u'/'))
                return refused();
            const std::optional<QHash<QString, QString>> names =
                context.host().suggestedSubdirNames(*cards, QUrl::fromLocalFile(root));
            if (!names)
                return refused();
            json given{{"root", root.toStdString()}, {"subdirNames", json::object()}};
            if (*cards) {
                QStringList ids((*cards)->cbegin(), (*cards)->cend());
                ids.sort();
                given["cards"] = jsonIds(ids);
            }
            for (auto name = names->cbegin(); name != names->cend(); ++name)
                given["subdirNames"][name.key().toStdString()] = name.value().toStdString();
            context.host().runCommand(QStringLiteral("exportSelection"), given);
            return ran();
        });
}

/// The window's panels exist (the export and the destination folder ask through them).
bool hasWindow(const AppCommandHost &host)
{
    return bool(host.windowHooks().addToSpace);
}

void registerSelectionItems(AppCommandTable &table)
{
    table.add(moveToDirectoryAppCommand(), spaceCommand("requestMoveToDirectory"));
    table.add(exportCardsAppCommand(), &hasWindow);
    table.add(trashAppCommand(), spaceCommand("requestTrashCards"));
    table.add(cardFileCommand("open", &openActionKind), &opensCardFiles);
    table.add(cardFileCommand("revealInFinder", &revealActionKind), &opensCardFiles);
    table.add(selectionItemCommand("removeFromSpace", &removeActionKind, &removeCall), &always);

    // Renaming runs the space's requests, as the canvas's items do.

    // Select-all belongs to whatever has the keyboard focus (a text field, or the canvas): the command names the
    // shortcut and leaves the key to the focus.
    table.add(appCommand("selectAll", {}, {}, [](const AppCommandContext &, const CommandArguments &) { return refused(); }),
              &always);
}

ArgumentSchema dimensionArgument()
{
    QStringList names;
    for (PartitionDimension dimension : kPartitionDimensions)
        names.append(partitionDimensionName(dimension));
    return ArgumentSchema({requiredArgument(QStringLiteral("dimension"), ArgumentType::Text).oneOf(names)},
                          QStringLiteral(R"({"dimension": "type"})"));
}

void registerOrganizeItems(AppCommandTable &table)
{
    // The model's verbs run the space's commands that the canvas's items run.
    // A group split by rule, through the canvas's own action, while the group's menu allows one.
    table.add(appCommand("subdivideByRule", dimensionArgument(), &hasOpenSpace,
                         [](const AppCommandContext &context, const CommandArguments &arguments) {
                             const AppCommandSpaceState &open = *context.state().space;
                             if (open.target.kind != TargetKind::Group
                                 || !hasEnabled(open.currentActions, CanvasActionKind::SubdividePartition))
                                 return refused();
                             context.host().runCommand(
                                 QStringLiteral("performCanvasAction"),
                                 json{{"kind", canvasActionKindName(CanvasActionKind::SubdividePartition).toStdString()},
                                      {"dimension", arguments.text("dimension").toStdString()}});
                             return ran();
                         }),
              spaceCommand("performCanvasAction"));
    // Rule partitions of the whole canvas, or of the selected cards while they allow one, through the canvas's own
    // actions so that the menu bar gives the same answer as the context menu.
    table.add(appCommand("organizeByRule", dimensionArgument(), &hasOpenSpace,
                         [](const AppCommandContext &context, const CommandArguments &arguments) {
                             context.host().runCommand(
                                 QStringLiteral("performWholeSpaceCanvasAction"),
                                 json{{"kind", canvasActionKindName(CanvasActionKind::PartitionSelection).toStdString()},
                                      {"dimension", arguments.text("dimension").toStdString()}});
                             return ran();
                         }),
              spaceCommand("performWholeSpaceCanvasAction"));
    table.add(appCommand("partitionSelectionByRule", dimensionArgument(), &hasOpenSpace,
                         [](const AppCommandContext &context, const CommandArguments &arguments) {
                             const AppCommandSpaceState &open = *context.state().space;
                             if (open.target.kind != TargetKind::MultiCard
                                 || !hasEnabled(open.currentActions, CanvasActionKind::PartitionSelection))
                                 return refused();
                             context.host().runCommand(
                                 QStringLiteral("performCanvasAction"),
                                 json{{"kind", canvasActionKindName(CanvasActionKind::PartitionSelection).toStdString()},
                                      {"dimension", arguments.text("dimension").toStdString()}});
                             return ran();
                         }),
              spaceCommand("performCanvasAction"));
    QStringList alignments;
    for (AlignmentAction action : kAlignmentActions)
        alignments.append(alignmentActionName(action));
    // The selected cards lined up or spread as the canvas shows them: the view works out where each lands, and the
    // space's own command moves them, as the context menu's item does.
    table.add(appCommand("alignSelection",
                         ArgumentSchema({requiredArgument(QStringLiteral("action"), ArgumentType::Text)
                                             .oneOf(alignments)},
                                        QStringLiteral(R"({"action": "alignLeft"})")),
                         &hasOpenSpace,
                         [](const AppCommandContext &context, const CommandArguments &arguments) {
                             const AppCommandSpaceState &open = *context.state().space;
                             const std::optional<AlignmentAction> action =
                                 alignmentActionFromName(arguments.text("action"));
                             if (!action || open.target.kind != TargetKind::MultiCard
                                 || !hasEnabled(open.currentActions, CanvasActionKind::AlignCards))
                                 return refused();
                             const AppWindowHooks hooks = context.host().windowHooks();
                             if (!hooks.alignmentArguments)
                                 return missing("window");
                             const QStringList &ids = open.target.cardIds;
                             const std::optional<json> given = hooks.alignmentArguments(
                                 open.sessionId, *action, QSet<QString>(ids.cbegin(), ids.cend()));
                             if (!given)
                                 return refused();
                             context.host().runCommand(QStringLiteral("alignCards"), *given);
                             return ran();
                         }),
              [](const AppCommandHost &host) {
                  return bool(host.windowHooks().alignmentArguments)
                         && host.offersCommand(QStringLiteral("alignCards"));
              });

    // The selected group's destination folder, picked in the window's panel, while its destination may change.
    table.add(spaceBody("changeGroupDestination", &hasOpenSpace,
                        [](const AppCommandContext &context, const std::shared_ptr<SessionCoordinator> &open) {
                            const AppWindowHooks hooks = context.host().windowHooks();
                            if (!hooks.chooseGroupDestination)
                                return missing("window");
                            const std::optional<QString> &groupId = open->selection().selectedGroupId();
                            if (!groupId || !open->editGate().orderChangeAvailability().isAvailable())
                                return refused();
                            hooks.chooseGroupDestination(open, *groupId);
                            return ran();
                        }),
              [](const AppCommandHost &host) { return bool(host.windowHooks().chooseGroupDestination); });
    // The moves the open space's groups wait for, reviewed while the application model allows it: the space's
    // summary is looked up again when the command runs.
    table.add(modelCommand("reviewPendingMoves", {},
                           [](const AppCommandState &state) {
                               return hasOpenSpace(state)
                                      && std::any_of(state.workspaces.cbegin(), state.workspaces.cend(),
                                                     [&state](const AppCommandWorkspace &w) {
                                                         return w.id == state.space->sessionId
                                                                && w.pendingReviewAllowed;
                                                     });
                           },
                           [](AppModel &model, const CommandArguments &) {
                               if (!model.coordinator())
                                   return;
                               const QString open = model.coordinator()->context().sessionId();
                               for (const WorkspaceSummary &summary : model.workspaceSummaries()) {
                                   if (summary.id == open) {
                                       model.reviewPendingMoves(summary);
                                       return;
                                   }
                               }
                           }),
              &always);
}

void registerAppCommands(AppCommandTable &table)
{
    registerSpaceAndShelfCommands(table);
    registerSelectionItems(table);
    registerOrganizeItems(table);

    // Searching the open space (or every space) and stepping through its matches.
    // Searching across spaces: the session opens, its other results folded or unfolded, and the field takes the
    // focus.
    table.add(modelCommand("focusSearch", {}, &hasOpenSpace,
                           [](AppModel &model, const CommandArguments &) { model.openSearch(false); }),
              &always);
    table.add(modelCommand("focusSearchAllSpaces", {}, &hasOpenSpace,
                           [](AppModel &model, const CommandArguments &) { model.openSearch(true); }),
              &always);
    table.add(spaceBody("nextMatch", &hasOpenSpace,
                        [](const AppCommandContext &, const std::shared_ptr<SessionCoordinator> &open) {
                            open->navigation().focusNextMatch();
                            return ran();
                        }),
              &always);
    table.add(spaceBody("previousMatch", &hasOpenSpace,
                        [](const AppCommandContext &, const std::shared_ptr<SessionCoordinator> &open) {
                            open->navigation().focusPrevMatch();
                            return ran();
                        }),
              &always);

    // The open space's panels. The history dock yields to the audit dock.
    // The inspector and the outline yield to it too; the review inbox opens in the inspector.
    const auto panelCommand = [&table](const char *id, void (*operation)(SessionCoordinator &)) {
        table.add(spaceBody(id, &hasOpenSpace,
                            [operation](const AppCommandContext &, const std::shared_ptr<SessionCoordinator> &open) {
                                operation(*open);
                                return ran();
                            }),
                  &always);
    };
    panelCommand("toggleInspector", [](SessionCoordinator &open) { open.docks().toggleInspector(); });
    panelCommand("toggleOutline", [](SessionCoordinator &open) { open.toggleOutline(); });
    panelCommand("toggleHistory", [](SessionCoordinator &open) { open.toggleHistory(); });
    panelCommand("openReviewInbox", [](SessionCoordinator &open) { open.openReviewInbox(); });

    // Updates, help and feedback.
    // A check the user asked for: its result, whatever it is, is shown by the checker's presenter.
    table.add(appCommand("checkForUpdates", {}, [](const AppCommandState &state) { return state.canCheckForUpdates; },
                         [](const AppCommandContext &context, const CommandArguments &) {
                             AppUpdateController *updates = context.host().updates();
                             if (!updates)
                                 return missing("updates");
                             updates->checkForUpdates();
                             return ran();
                         }),
              [](const AppCommandHost &host) { return host.updates() != nullptr; });
    table.add(linkCommand("openHelp",
                          [](const AppCommandState &state) {
                              return AppExternalLinks::helpCenterURL(state.preferredLocalizations);
                          }),
              &opensUrls);
    table.add(modelCommand("shortcutCheatsheet", {}, &hasModel,
                           [](AppModel &model, const CommandArguments &) {
                               model.setShortcutCheatsheetVisible(!model.shortcutCheatsheetVisible());
                           }),
              &always);
    table.add(linkCommand("sendFeedback",
                          [](const AppCommandState &state) { return AppExternalLinks::feedbackMailURL(state.versionText); }),
              &opensUrls);
    // The welcome card and the three hints shown again; the open window brings the card back at once.
    table.add(modelCommand("replayOnboarding", {}, &hasModel,
                           [](AppModel &model, const CommandArguments &) { model.replayOnboarding(); }),
              &always);

    // The application itself: its main window brought to the front, and quitting.
    table.add(trayCommand("openMainWindow", &AppTrayHooks::openMainWindow),
              [](const AppCommandHost &host) { return bool(host.trayHooks().openMainWindow); });
    table.add(trayCommand("quit", &AppTrayHooks::quit),
              [](const AppCommandHost &host) { return bool(host.trayHooks().quit); });
    table.add(trayCommand("toggleShelf", &AppTrayHooks::toggleShelf),
              [](const AppCommandHost &host) { return bool(host.trayHooks().toggleShelf); });
}

const AppCommandTable &appCommandTable()
{
    static const AppCommandTable table = [] {
        AppCommandTable built;
        registerAppCommands(built);
        return built;
    }();
    return table;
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
    return appCommandTable().registry;
}

bool appCommandOffered(const QString &commandId, const AppCommandHost &host)
{
    const auto found = appCommandTable().offered.constFind(commandId);
    return found != appCommandTable().offered.cend() && (*found)(host);
}

json runAppCommand(const QString &commandId, AppCommandHost &host, const AppCommandState &state,
                   const json &arguments)
{
    const CommandSpec *command = appCommandRegistry().find(commandId);
    Q_ASSERT_X(command, "runAppCommand", "the application registers the command");
    if (!command)
        return refused();
    AppCommandContext context(host, state);
    return CommandRegistry::run(*command, context, arguments);
}

} // namespace zelvo
