// The tool dock and the agent hand-off of the open space: what the dock shows, its pins, opening canvas files with
// its applications, the drags it follows, and the hand-off's draft. Dock items are named by their desktop-file id.

#include "kit/commands/argument_schema.h"
#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_arguments.h"
#include "kit/commands/command_json.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/dock/agent_context_draft_json.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/xdg_app_dock_system.h"

#include <nlohmann/json.hpp>

namespace zelvo {

using namespace command_json;

namespace {

using ToolDockArg = ArgumentType;

// Keeps the order and any duplicates of the input, because callers pass lists whose order may
// matter. Unordered sets go through `sortedIds` instead, so that their output does not change from
// run to run.
json toolDockIdList(const QStringList &ids)
{
    // Starting from an explicit array makes an empty input come out as `[]`. A default-constructed
    // `json` would stay null, which elsewhere in this state means that there is no value at all.
    json list = json::array();
    for (const QString &id : ids)
        list.push_back(text(id));
    return list;
}

// Serves the pinned, dynamic and overflow lists alike, so the three have the same shape in the
// state. The `available` member is asked of the item at the time of the call, while the others are
// plain copies of its fields.
json toolDockItems(const QList<AppDockItem> &items)
{
    json list = json::array();
    for (const AppDockItem &item : items)
        list.push_back({{"bundleIdentifier", text(item.bundleIdentifier)},
                        {"displayName", text(item.displayName)},
                        {"available", item.isAvailable()},
                        {"lastKnownPath", text(item.lastKnownPath)},
                        {"fileCount", item.fileCount},
                        {"coveredFileRefIds", toolDockIdList(item.coveredFileRefIds)}});
    return list;
}

// Turns a stored exception back into something a script can compare. The exception's type is only
// known by throwing it again, so it is rethrown and caught here at once. `error->error` must hold
// an exception, since `std::rethrow_exception` has no defined result for a null pointer. An
// exception of a type that neither handler names would leave this function.
json toolDockError(const std::optional<ReportedError> &error)
{
    if (!error)
        return nullptr;
    // The message and description are filled in before the rethrow, so they are present whichever
    // handler runs; the handlers only add to this object.
    json body{{"message", text(error->message)}, {"description", text(error->description)}};
    try {
        std::rethrow_exception(error->error);
    } catch (const AgentContextFailure &failure) {
        // Handlers are tried in order, so this specific one has to stay ahead of the general one
        // below. The `path` member is left out, not set to null, when the failure carries no path.
        body["case"] = text(agentContextFailureCaseName(failure.failureCase()));
        if (failure.path())
            body["path"] = text(*failure.path());
    } catch (const std::exception &) {
        // Other standard exceptions share this one case name; what sets them apart is the message
        // and description already in the body.
        body["case"] = "storeError";
    }
    return body;
}

// Builds the snapshot that the `dock` command returns and that every command made by
// `toolDockCommand` carries in its answer. It gathers from three parts of the coordinator: the
// dock controller, the hand-off and the view requests. Absent optional values are written as null
// and not left out, so the set of top-level keys stays the same in each snapshot.
json toolDockState(const SessionCoordinator &c)
{
    const AppDockController &dock = c.appDock();
    const AgentHandoff &handoff = c.agentHandoff();
    const AppDockPresentation &presentation = dock.presentation();
    // Stays null unless an open request is waiting, which lets a script tell whether there is
    // something to confirm or cancel.
    json pending = nullptr;
    if (const auto &request = dock.pendingAppDockOpenRequest()) {
        json ordered = json::array();
        for (const QString &id : request->orderedFileRefIds)
            ordered.push_back(text(id));
        pending = {{"bundleIdentifier", text(request->bundleIdentifier)},
                   {"applicationName", text(request->applicationName)},
                   {"lastKnownPath", optionalText(request->lastKnownPath)},
                   {"orderedFileRefIds", ordered}};
    }
    // Joins two maps that share their keys. The strikes are fetched with `value`, which neither
    // inserts nor fails on a missing key but yields a default value, so a seal without recorded
    // strikes is still listed.
    json seals = json::object();
    for (auto seal = dock.appDockSealStateByKey().constBegin(); seal != dock.appDockSealStateByKey().constEnd(); ++seal)
        seals[text(seal.key())] = {{"deadline", seal->deadline},
                                   {"strikes", dock.appDockFailureStrikesByKey().value(seal.key())}};
    // Listed apart from the seals as well, because a key can have strikes while it has no seal,
    // and such a key would not appear in the object above.
    json strikes = json::object();
    for (auto strike = dock.appDockFailureStrikesByKey().constBegin();
         strike != dock.appDockFailureStrikesByKey().constEnd(); ++strike)
        strikes[text(strike.key())] = *strike;
    // The counts come from a static function of the class and not from this coordinator's dock, so
    // a script should compare two snapshots instead of relying on absolute numbers.
    const XdgAppDockSystem::LookupCounts lookups = XdgAppDockSystem::lookupCounts();
    // Null means that no card drag is recorded, while `[]` would mean a recorded one without
    // cards. The explicit `json(nullptr)` gives both branches of the conditional the same type.
    const json dragCards
        = handoff.agentContextDragCardIDs() ? toolDockIdList(*handoff.agentContextDragCardIDs()) : json(nullptr);
    return json{
        {"pinnedItems", toolDockItems(presentation.pinnedItems)},
        {"dynamicItems", toolDockItems(presentation.dynamicItems)},
        {"overflowItems", toolDockItems(presentation.overflowItems)},
        {"pendingAppDockOpenRequest", pending},
        {"appDockPinLimitHint", optionalText(dock.appDockPinLimitHint())},
        {"appDockLaunchFailure", optionalText(dock.appDockLaunchFailure())},
        {"appDockStageWidth", dock.appDockStageWidth()},
        {"appDockHoverEmphasisRefIds", sortedIds(dock.appDockHoverEmphasisRefIds())},
        {"showsAppDockDropPlaceholder", dock.showsAppDockDropPlaceholder()},
        {"isDraggingOut", c.viewRequests().isDraggingOut()},
        {"appDockDragSession",
         c.viewRequests().appDockDragSession()
             ? json{{"fileCount", c.viewRequests().appDockDragSession()->fileCount},
                    {"ineligibleBundleIdentifiers",
                     sortedIds(c.viewRequests().appDockDragSession()->ineligibleBundleIdentifiers)}}
             : json(nullptr)},
        {"seals", seals},
        {"strikes", strikes},
        {"revivalDeadline", dock.appDockSealRevivalDeadline() ? json(*dock.appDockSealRevivalDeadline()) : json(nullptr)},
        {"agentContextDragGroupID", optionalText(handoff.agentContextDragGroupID())},
        {"agentContextDragCardIDs", dragCards},
        {"allowsAgentContextGroupDrop", handoff.allowsAgentContextGroupDrop()},
        {"canPrepareSelectedAgentContext", handoff.canPrepareSelectedAgentContext()},
        {"pendingAgentContextDraft",
         handoff.pendingAgentContextDraft() ? agentContextDraftJson(*handoff.pendingAgentContextDraft()) : json(nullptr)},
        {"agentContextError", toolDockError(handoff.agentContextError())},
        {"lookups",
         {{"byExtension", lookups.byExtension},
          {"byIdentifier", lookups.byIdentifier},
          {"byPath", lookups.byPath},
          {"associationLoads", lookups.associationLoads}}},
    };
}

// Looks the id up among the dock's own items, so a command acts on the dock's current data for an
// item and not on fields made up by the script. The item is returned by value, which leaves the
// caller's copy unaffected when the operation changes the dock's lists.
AppDockItem toolDockItem(const SessionCoordinator &c, const CommandArguments &arguments)
{
    const QString id = arguments.text("item");
    if (std::optional<AppDockItem> item = c.appDock().item(id))
        return *item;
    // Thrown while the arguments of the controller call are still being evaluated, so the
    // operation itself has not started. The settling and the snapshot in `toolDockCommand` are
    // skipped too.
    throw CommandArgumentError(CommandArgumentError::Case::Invalid, QStringLiteral("item"),
                               QStringLiteral("the dock shows no item \"%1\"").arg(id));
}

QList<QUrl> toolDockUrls(const CommandArguments &arguments, const char *name = "urls")
{
    QList<QUrl> urls;
    // Needed for `requestAgentContext`, where the URLs are optional; leaving them out gives the
    // same empty list as naming none.
    if (!arguments.contains(name))
        return urls;
    // The prefix test is case-sensitive and knows no other scheme, so text that does not begin
    // with `file:` is taken as a local path.
    for (const QString &entry : arguments.ids(name))
        urls.append(entry.startsWith(QLatin1String("file:")) ? QUrl(entry) : QUrl::fromLocalFile(entry));
    return urls;
}

// Keeps the argument's name and type in one place; the name must match the one that `toolDockItem`
// reads.
ArgumentSpec toolDockItemArgument() { return requiredArgument("item", ToolDockArg::Text); }

using ToolDockRun = json (*)(SessionCoordinator &, const CommandArguments &);

// Wraps an operation so that its answer also carries the dock's state afterwards. The operation is
// a plain function pointer, so the lambdas passed in cannot capture anything and must take what
// they need from the coordinator and the arguments. It has to return an object or null, because
// adding the `dock` member to an array or a plain value would throw.
CommandSpec toolDockCommand(const char *id, ArgumentSchema arguments, ToolDockRun operation)
{
    return {
        .id = QString::fromLatin1(id),
        .area = CommandArea::Space,
        .arguments = std::move(arguments),
        .run = [operation](CommandSpace &space, const CommandArguments &given) {
            // The order matters: run, settle, then take the snapshot. An exception from the
            // operation passes straight through, and no state is reported for it.
            json answer = operation(space.coordinator(), given);
            // The dock's desktop lookups land from a later turn.
            space.settle();
            // Uses the member name `dock`, so an operation must not use that name in its own
            // result, where it would be overwritten.
            answer["dock"] = toolDockState(space.coordinator());
            return answer;
        },
    };
}

// Reports a refusal as data: a `false` from the controller is a normal answer with the state
// attached, whereas an unknown item is an exception.
json toolDockAnswer(bool value) { return withResult(value); }

} // namespace

// Adds the commands to the registry under ids that scripts use, so renaming one breaks its
// callers. Each example string must stay in step with the schema beside it, as both describe the
// same arguments.
void registerToolDockCommands(CommandRegistry &registry)
{
    using S = ArgumentSchema;
    // Registered without `toolDockCommand`, since its answer is the state itself; the wrapper
    // would nest the same state once more under `dock`.
    registry.add({
        .id = "dock",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // Lets lookups started by earlier work land before the snapshot, as the wrapper does
            // for the other commands.
            space.settle();
            return toolDockState(space.coordinator());
        },
    });

    // What the dock shows.
    registry.add(toolDockCommand("refreshAppDockPresentation",
                                 S({optionalArgument("force", ToolDockArg::Boolean)}, R"({"force": true})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     c.appDock().refreshAppDockPresentation(a.boolean("force"));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("refreshAppDockSystemState", S(), [](SessionCoordinator &c, const CommandArguments &) {
        c.appDock().refreshAppDockSystemState();
        return noResult();
    }));

    // Pins and opening.
    registry.add(toolDockCommand("pinAppDockApplication", S({toolDockItemArgument()}, R"({"item": "org.kde.krita"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // Only an item that the dock already shows can be pinned this
                                     // way. An application it does not show goes through
                                     // `pinAppDockApplications`, which takes desktop files and
                                     // looks up no item.
                                     c.appDock().pinAppDockApplication(toolDockItem(c, a));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand(
        "unpinAppDockApplication",
        S({requiredArgument("bundleIdentifier", ToolDockArg::Text)}, R"({"bundleIdentifier": "org.kde.krita"})"),
        [](SessionCoordinator &c, const CommandArguments &a) {
            // Passes the identifier on without `toolDockItem`, so an id that the dock does not
            // show reaches the controller instead of being rejected here.
            c.appDock().unpinAppDockApplication(a.text("bundleIdentifier"));
            return noResult();
        }));
    registry.add(toolDockCommand(
        "pinAppDockApplications",
        S({requiredArgument("urls", ToolDockArg::Ids)}, R"({"urls": ["/usr/share/applications/org.kde.krita.desktop"]})"),
        [](SessionCoordinator &c, const CommandArguments &a) {
            return toolDockAnswer(c.appDock().pinAppDockApplications(toolDockUrls(a)));
        }));
    registry.add(toolDockCommand("activateAppDockApplication", S({toolDockItemArgument()}, R"({"item": "org.kde.krita"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     return toolDockAnswer(c.appDock().activateAppDockApplication(toolDockItem(c, a)));
                                 }));
    registry.add(toolDockCommand(
        "handleAppDockItemDrop",
        S({requiredArgument("urls", ToolDockArg::Ids), toolDockItemArgument()}, R"({"urls": ["/s/a.png"], "item": "org.kde.krita"})"),
        [](SessionCoordinator &c, const CommandArguments &a) {
            // C++ does not fix which of the two arguments is evaluated first. That is harmless
            // because both helpers only read, and either one may throw before the drop is handled.
            return toolDockAnswer(c.appDock().handleAppDockItemDrop(toolDockUrls(a), toolDockItem(c, a)));
        }));
    registry.add(toolDockCommand(
        "openAppDockFiles",
        S({requiredArgument("urls", ToolDockArg::Ids), toolDockItemArgument()}, R"({"urls": ["/s/a.png"], "item": "org.kde.krita"})"),
        [](SessionCoordinator &c, const CommandArguments &a) {
            // Takes the same arguments as `handleAppDockItemDrop` but enters the controller by a
            // different method, so the two commands can answer differently for the same input.
            return toolDockAnswer(c.appDock().openAppDockFiles(toolDockUrls(a), toolDockItem(c, a)));
        }));
    registry.add(toolDockCommand("appDockMenuFileEntries", S({toolDockItemArgument()}, R"({"item": "org.kde.krita"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // An item without entries gives `[]`. The path comes from
                                     // `toLocalFile`, which is empty for a URL that is not a local
                                     // file, so `fileRefId` is the member to hand to
                                     // `openAppDockFileFromMenu`.
                                     json entries = json::array();
                                     for (const AppDockMenuFileEntry &entry :
                                          c.appDock().appDockMenuFileEntries(toolDockItem(c, a)))
                                         entries.push_back({{"fileRefId", text(entry.fileRefId)},
                                                            {"displayName", text(entry.displayName)},
                                                            {"path", text(entry.fileURL.toLocalFile())}});
                                     return withResult(entries);
                                 }));
    registry.add(toolDockCommand(
        "openAppDockFileFromMenu",
        S({requiredArgument("fileRefId", ToolDockArg::Text), toolDockItemArgument()}, R"({"fileRefId": "r1", "item": "org.kde.krita"})"),
        [](SessionCoordinator &c, const CommandArguments &a) {
            // Only the item is checked here; the file's id goes to the controller as given, and
            // the boolean tells how that went.
            return toolDockAnswer(c.appDock().openAppDockFileFromMenu(a.text("fileRefId"), toolDockItem(c, a)));
        }));
    registry.add(toolDockCommand("openAllAppDockFilesFromMenu", S({toolDockItemArgument()}, R"({"item": "org.kde.krita"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     return toolDockAnswer(c.appDock().openAllAppDockFilesFromMenu(toolDockItem(c, a)));
                                 }));
    registry.add(toolDockCommand("confirmPendingAppDockOpen", S(), [](SessionCoordinator &c, const CommandArguments &) {
        // The answer does not say whether a request was waiting. A script reads
        // `pendingAppDockOpenRequest` in the state before and after to see that.
        c.appDock().confirmPendingAppDockOpen();
        return noResult();
    }));
    registry.add(toolDockCommand("cancelPendingAppDockOpen", S(), [](SessionCoordinator &c, const CommandArguments &) {
        c.appDock().cancelPendingAppDockOpen();
        return noResult();
    }));

    // Drags near the dock.
    registry.add(toolDockCommand("reportAppDockStageWidth",
                                 S({requiredArgument("width", ToolDockArg::Number)}, R"({"width": 400})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // The width is passed on without a range check, and the value
                                     // the controller holds afterwards appears as
                                     // `appDockStageWidth`.
                                     c.appDock().reportAppDockStageWidth(a.number("width"));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("appDockDropZoneWidth",
                                 S({requiredArgument("canvasWidth", ToolDockArg::Number)}, R"({"canvasWidth": 1000})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     return withResult(c.appDock().appDockDropZoneWidth(a.number("canvasWidth")));
                                 }));
    registry.add(toolDockCommand("setAppDockHoverEmphasis",
                                 S({optionalArgument("item", ToolDockArg::Text)}, R"({"item": "org.kde.krita"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // Leaving `item` out passes `nullopt`, meaning no item. An id
                                     // that the dock does not know throws instead, so a mistyped
                                     // id is not mistaken for clearing the emphasis.
                                     c.appDock().setAppDockHoverEmphasis(
                                         a.contains("item") ? std::optional(toolDockItem(c, a)) : std::nullopt);
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("setExternalAppDragTargeting",
                                 S({requiredArgument("targeting", ToolDockArg::Boolean)}, R"({"targeting": true})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // Goes to the view requests and not to the dock controller;
                                     // `appDockDragSession` in the state is read from that same
                                     // object.
                                     c.viewRequests().reportExternalAppDragTargeting(a.boolean("targeting"));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("endExternalAppDragSession", S(), [](SessionCoordinator &c, const CommandArguments &) {
        c.viewRequests().endExternalAppDragSession();
        return noResult();
    }));
    registry.add(toolDockCommand("didBeginAgentContextDragCards",
                                 S({requiredArgument("cards", ToolDockArg::Ids)}, R"({"cards": ["c1"]})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // Keeps the ids in the order given. This is the hand-off's
                                     // record of a drag, separate from `didBeginDraggingOut`,
                                     // which tells the view requests about the dragged files.
                                     c.agentHandoff().didBeginAgentContextDragCards(a.ids("cards"));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("didBeginDraggingOutGroup",
                                 S({requiredArgument("group", ToolDockArg::Text)}, R"({"group": "g1"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     c.agentHandoff().didBeginDraggingOutGroup(a.text("group"));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("didBeginDraggingOut", S({requiredArgument("urls", ToolDockArg::Ids)}, R"({"urls": ["/s/a.png"]})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // Reports the files of the drag, while `didChangeDraggingOut`
                                     // reports the on or off state. Neither command calls the
                                     // other, so a script that imitates a whole drag sends both.
                                     c.viewRequests().canvasViewDidBeginDraggingOut(toolDockUrls(a));
                                     return noResult();
                                 }));
    registry.add(toolDockCommand("didChangeDraggingOut",
                                 S({requiredArgument("draggingOut", ToolDockArg::Boolean)}, R"({"draggingOut": true})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     c.viewRequests().canvasViewDidChangeDraggingOut(a.boolean("draggingOut"));
                                     return noResult();
                                 }));

    // The agent hand-off.
    registry.add(toolDockCommand("canAcceptAgentContextDrop", S({toolDockItemArgument()}, R"({"item": "com.openai.codex"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     // An unknown item is an error here and not a `false`, so
                                     // `false` speaks only of an item that the dock shows.
                                     return toolDockAnswer(c.agentHandoff().canAcceptAgentContextDrop(toolDockItem(c, a)));
                                 }));
    registry.add(toolDockCommand("prepareSelectedAgentContext", S({toolDockItemArgument()}, R"({"item": "com.openai.codex"})"),
                                 [](SessionCoordinator &c, const CommandArguments &a) {
                                     return toolDockAnswer(c.agentHandoff().prepareSelectedAgentContext(toolDockItem(c, a)));
                                 }));
    registry.add(toolDockCommand(
        "requestAgentContext",
        S({optionalArgument("urls", ToolDockArg::Ids), optionalArgument("group", ToolDockArg::Text),
           optionalArgument("cards", ToolDockArg::Ids), toolDockItemArgument()},
          R"({"group": "g1", "item": "com.openai.codex"})"),
        [](SessionCoordinator &c, const CommandArguments &a) {
            // Each left-out source stays absent. With `{"group": "g1", "item":
            // "com.openai.codex"}` the URLs are an empty list, the group is `g1` and the cards are
            // `nullopt`. Nothing here demands that one source be given or forbids several
            // together; that is left to the hand-off.
            return toolDockAnswer(c.agentHandoff().requestAgentContext(
                toolDockUrls(a), a.optionalText("group"),
                a.contains("cards") ? std::optional(a.ids("cards")) : std::nullopt, toolDockItem(c, a)));
        }));
    registry.add(toolDockCommand("cancelAgentContext", S(), [](SessionCoordinator &c, const CommandArguments &) {
        // Returns no result of its own; `pendingAgentContextDraft` in the attached state shows
        // what is left of the draft.
        c.agentHandoff().cancelAgentContext();
        return noResult();
    }));
    registry.add(toolDockCommand("dismissAgentContextError", S(), [](SessionCoordinator &c, const CommandArguments &) {
        // Separate from cancelling, so a script can address the error without asking for the draft
        // to be cancelled.
        c.agentHandoff().dismissAgentContextError();
        return noResult();
    }));
}

} // namespace zelvo
