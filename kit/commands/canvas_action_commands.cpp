// The canvas verbs the context menu, the control island and the menu bar share: the scene, its actions and their
// context, and carrying one out on the scene's target, on the whole canvas or on the selected group's destination.

#include "kit/commands/command_arguments.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/database/file_type.h"

#include <QPointer>

namespace zelvo {

using namespace command_json;

namespace {

// Adds the commands that read and drive canvas actions, renames, partitions and the model's tools
// to a CommandRegistry. A command takes its arguments, calls the space's coordinator, its renaming
// part or CanvasActions, and answers with JSON built from the state read after that call. The
// lists of names that limit an argument in a schema come from the same name functions that later
// turn the text back into an enum value, so the lookups lean on the schema check. Commands that
// have to wait are coroutines, and those that need the coordinator after the wait hold it through
// a QPointer. The helpers keep no state of their own.
const char *targetKindName(CanvasMenuTarget::Kind kind)
{
    switch (kind) {
    case CanvasMenuTarget::Kind::SingleCard: return "singleCard";
    case CanvasMenuTarget::Kind::MultiCard: return "multiCard";
    case CanvasMenuTarget::Kind::Group: return "group";
    case CanvasMenuTarget::Kind::Canvas: return "canvas";
    case CanvasMenuTarget::Kind::SpatialSelection: return "spatialSelection";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new kind. This line is reached only by a value outside the cases above.
    return "canvas";
}

// The keys depend on the target: "cards" is left out when there are no ids, and "group" appears
// only for the Group kind. A SingleCard target on c1 gives {"kind": "singleCard", "cards":
// ["c1"]}, while a Canvas target without cards gives just {"kind": "canvas"}. Readers must test
// for a key before using it.
json targetJson(const CanvasMenuTarget &target)
{
    json result{{"kind", targetKindName(target.kind)}};
    if (!target.cardIds.isEmpty()) {
        json cards = json::array();
        // Ids keep the order in which the target holds them; nothing is sorted here.
        for (const QString &id : target.cardIds)
            cards.push_back(text(id));
        result["cards"] = cards;
    }
    if (target.kind == CanvasMenuTarget::Kind::Group)
        result["group"] = text(target.groupId);
    return result;
}

// Disabled actions are listed too, with "enabled" false, so a caller sees the same rows whether or
// not they can be carried out. "tooltip" has its key in every row, while "newFileKind" is added
// only to actions that carry a file kind.
json descriptorsJson(const QList<CanvasActionDescriptor> &actions)
{
    // Starting from json::array() makes an empty list come out as []. A default json value would
    // stay null if the loop never ran.
    json rows = json::array();
    for (const CanvasActionDescriptor &action : actions) {
        json row{{"kind", text(canvasActionKindName(action.kind))},
                 {"title", text(action.title)},
                 {"enabled", action.enabled},
                 {"tooltip", optionalText(action.tooltip)}};
        if (action.newFileKind)
            row["newFileKind"] = text(newFileKindExtension(*action.newFileKind));
        rows.push_back(row);
    }
    return rows;
}

// Copies the context field by field and decides nothing itself. A field added to CanvasMenuContext
// stays out of the "menuContext" reply until it is added here.
json contextJson(const CanvasMenuContext &context)
{
    json destinations = json::array();
    for (const CanvasTransferDestination &destination : context.transferDestinations) {
        destinations.push_back(json{{"id", text(destination.id)},
                                    {"name", text(destination.name)},
                                    {"detail", optionalText(destination.detail)}});
    }
    return json{{"transferDestinations", destinations},
                {"canMoveToDirectory", context.canMoveToDirectory},
                {"hasLeafGroups", context.hasLeafGroups},
                {"isArchived", context.isArchived},
                {"hasApplyResult", context.hasApplyResult},
                {"canRename", context.canRename},
                {"canRenameGroup", context.canRenameGroup},
                {"isSmartRenameAvailable", context.isSmartRenameAvailable},
                {"canSubdivide", context.canSubdivide},
                {"canRelocate", context.canRelocate},
                {"hasRelocationCandidates", context.hasRelocationCandidates},
                {"canPartition", context.canPartition},
                {"canOrganize", context.canOrganize},
                {"busyReason", optionalText(context.busyReason)},
                {"canTransferToSpace", context.canTransferToSpace},
                {"newFileBlockedReason", optionalText(context.newFileBlockedReason)},
                {"stackBrowseAlignBlockedReason", optionalText(context.stackBrowseAlignBlockedReason)},
                {"thumbnailTileCardIds", sortedIds(context.thumbnailTileCardIds)}};
}

// Uses the same list and the same naming function as kindOf(), which is what guarantees that a
// name admitted by a schema built from this list is found again there.
QStringList kindNames()
{
    QStringList names;
    for (CanvasActionKind kind : allCanvasActionKinds())
        names.append(canvasActionKindName(kind));
    return names;
}

// Finds the kind by comparing names one after the other. The calling command must declare "kind"
// as required and limit it with oneOf(kindNames()), as the three perform commands below do.
CanvasActionKind kindOf(const CommandArguments &arguments)
{
    const QString name = arguments.text("kind");
    for (CanvasActionKind kind : allCanvasActionKinds()) {
        if (canvasActionKindName(kind) == name)
            return kind;
    }
    // The schema admits only the names above.
    Q_UNREACHABLE();
    // Not a fallback. Q_UNREACHABLE() asserts in debug builds and is undefined behaviour in
    // release builds, so a command that calls this without the schema limit can't count on getting
    // Open.
    return CanvasActionKind::Open;
}

// Limits the "dimension" argument to names taken from kPartitionDimensions; dimensionOf() turns
// the admitted name back into its value.
QStringList dimensionNames()
{
    QStringList names;
    for (PartitionDimension dimension : kPartitionDimensions)
        names.append(partitionDimensionName(dimension));
    return names;
}

// Empty when the argument is absent. The partition commands dereference the result directly, which
// holds because their schemas require "dimension" and limit it to dimensionNames(). The perform
// commands treat it as optional and pass it on as it is.
std::optional<PartitionDimension> dimensionOf(const CommandArguments &arguments)
{
    const std::optional<QString> name = arguments.optionalText("dimension");
    return name ? partitionDimensionFromName(*name) : std::nullopt;
}

/// What the scene shows after an action: its target and island actions.
json sceneJson(const SessionCoordinator &space)
{
    // The scene is taken once, so the target and the actions in the reply belong to the same
    // reading.
    const CanvasActionScene scene = CanvasActions::scene(space);
    return json{{"target", targetJson(scene.target)}, {"actions", descriptorsJson(scene.actions)}};
}

/// The rename input the inspector shows, and the canvas hint: what the requests leave behind.
json requestStateJson(const SessionCoordinator &space)
{
    // Stays null when no rename input is shown, so "renameInput" is present in the reply either
    // way.
    json input = nullptr;
    if (const std::optional<RenameInput> &shown = space.renaming().renameInput()) {
        input = json{{"kind", shown->kind == RenameInput::Kind::Manual ? "manual" : "template"}};
        // A manual input names its one card under "card". A template input lists its cards under
        // "cards" only if it holds a set; without one the object is just {"kind": "template"},
        // which is different from an empty "cards" list.
        if (shown->kind == RenameInput::Kind::Manual)
            input["card"] = text(shown->cardId);
        else if (shown->cardIds)
            input["cards"] = sortedIds(*shown->cardIds);
    }
    return json{{"renameInput", input}, {"inspectorOpen", space.docks().inspectorOpen()},
                {"hint", optionalText(space.canvasUndoHint())}};
}

/// The files a rename offers, as the rename skills take them.
json renameItemsJson(const QList<RenameItem> &items)
{
    json rows = json::array();
    for (const RenameItem &item : items) {
        // Both branches of the "mtime" choice are wrapped in json because a conditional expression
        // needs one common type. A file without a time gives null rather than 0.
        rows.push_back(json{{"fileRefId", text(item.fileRefId)},
                            {"currentName", text(item.currentName)},
                            {"baseName", text(item.baseName)},
                            {"ext", optionalText(item.ext)},
                            {"mtime", item.mtime ? json(*item.mtime) : json(nullptr)},
                            {"type", text(fileTypeRawValue(item.type))},
                            {"topic", optionalText(item.topic)},
                            {"purpose", optionalText(item.purpose)},
                            {"summary", optionalText(item.summary)}});
    }
    return rows;
}

/// Every field of the rename state, the gate of file-system plans and whether a manual re-check runs.
json renameStateJson(const SessionCoordinator &space)
{
    const Renaming &renaming = space.renaming();
    // The entries as the review edits them, with the files the proposal leaves out (when it does); and the whole
    // proposal in its JSON form.
    json proposal = nullptr;
    // Both proposal values remain null when there is no proposal, which sets that case apart from
    // a proposal whose "entries" list is empty.
    json proposalJson = nullptr;
    if (const std::optional<RenameProposal> &shown = renaming.renameProposal()) {
        json entries = json::array();
        for (const RenameProposal::RenameEntry &entry : shown->entries)
            entries.push_back(json{{"fileRefId", text(entry.fileRefId)}, {"newName", text(entry.newName)}});
        proposal = json{{"entries", entries}};
        // The "skipped" key exists only when the proposal left files out, so its absence means
        // that none were skipped.
        if (!shown->skipped.isEmpty()) {
            json skipped = json::array();
            for (const RenameProposal::SkippedEntry &entry : shown->skipped)
                skipped.push_back(json{{"fileRefId", text(entry.fileRefId)},
                                       {"reason", text(skippedReasonRawValue(entry.reason))}});
            proposal["skipped"] = skipped;
        }
        // Writing the proposal out and parsing it again gives a value of the json type used here,
        // whatever JSON type toJson() returns, and independent of the proposal itself.
        proposalJson = json::parse(shown->toJson().dump());
    }
    // Starts as an object so that an empty map is reported as {} and not as null.
    json resolved = json::object();
    for (auto it = renaming.renameResolved().cbegin(); it != renaming.renameResolved().cend(); ++it)
    {
        // get_if gives a null pointer for any alternative other than WillLand, and all of those
        // are reported as "skipped" without a reason. An entry r1 that lands as report.txt without
        // a clash becomes "r1": {"outcome": "willLand", "finalName": "report.txt",
        // "avoidedCollision": false}. A further alternative added to the variant would also show
        // as "skipped" until it gets a branch here.
        if (const auto *lands = std::get_if<RenameResolver::WillLand>(&it.value()))
            resolved[it.key().toStdString()] = json{{"outcome", "willLand"},
                                                   {"finalName", text(lands->finalName)},
                                                   {"avoidedCollision", lands->avoidedCollision}};
        else
            resolved[it.key().toStdString()] = json{{"outcome", "skipped"}};
    }
    // The rename state contains the whole request state. update() overwrites keys that already
    // exist, so the names added below must stay different from "renameInput", "inspectorOpen" and
    // "hint".
    json state = requestStateJson(space);
    // "renameTask" says only that a task is held, whereas "renameResolvePending" also requires
    // that it has not finished. In the latter the bool test comes first, so isFinished() is asked
    // only of a task that is there.
    state.update(json{{"renameTask", bool(renaming.renameTask())},
                      {"renameGeneration", renaming.renameGeneration()},
                      {"renameProposal", proposal},
                      {"renameProposalJson", proposalJson},
                      {"renameResolved", resolved},
                      {"renameResolvePending",
                       bool(renaming.renameResolveTask()) && !renaming.renameResolveTask().isFinished()},
                      {"renameProgress", renaming.renameProgress()},
                      {"renameApplyFailedCount", renaming.renameApplyFailedCount()},
                      {"renameApplyInFlight", renaming.renameApplyInFlight()},
                      {"renameInputItems", renameItemsJson(renaming.renameInputItems())},
                      {"renameError", optionalText(renaming.renameError())},
                      {"fsPlanGateRejection", optionalText(renaming.fsPlanGateRejection())},
                      {"isRenameRecheckInFlight", renaming.isRenameRecheckInFlight()}});
    return state;
}

/// The chosen cards of a rename command; none (the whole space) when it names none.
std::optional<QSet<QString>> renameScope(const CommandArguments &arguments)
{
    // The test is on the argument's presence, not on the size of the set. Leaving "cards" out
    // gives an empty optional, meaning the whole space, while a list that is given but empty gives
    // an optional holding an empty set. Merging the two cases would widen a rename of nothing to a
    // rename of everything.
    return arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt;
}

/// Template and AI renames, editing one entry, applying and abandoning the proposal, and the items of a scope.
void registerRenameProposalCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "runTemplateRename",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("template", T::Text), optionalArgument("cards", T::Ids)},
                                    R"({"template": "{name}_{n:03}", "cards": ["c1"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The reply is taken straight after the call and waits for nothing. "renameTask" and
            // "renameResolvePending" in it tell whether work is still under way, and "renameState"
            // can be used to ask again.
            space.renaming().runTemplateRename(arguments.text("template"), renameScope(arguments));
            return renameStateJson(space.coordinator());
        },
    });
    // The text model is the caller's (the one "understandOnDemand" takes); without one the rename says it is not
    // configured.
    registry.add({
        .id = "runSmartRename",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // The session can be destroyed while the coroutine is suspended. QPointer turns null
            // when its QObject goes, which a plain reference could not show, so it has to be taken
            // before the first co_await.
            const QPointer<SessionCoordinator> coordinator(&space.coordinator());
            // Read before the wait and kept by value. "space" and "arguments" are references whose
            // objects this coroutine does not own, so neither is used after the co_await; keep it
            // that way when adding steps.
            const std::optional<QSet<QString>> scope = renameScope(arguments);
            QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
            UnderstandingModels models = co_await choosing;
            // With the session gone there is no rename state left to describe, so the reply is an
            // empty object and no rename is started.
            if (!coordinator)
                co_return json::object();
            // The text model is moved into the rename, so "models.text" must not be used after
            // this line.
            coordinator->renaming().runSmartRename(scope, std::move(models.text));
            co_return renameStateJson(*coordinator);
        },
    });
    registry.add({
        .id = "updateRenameEntry",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("ref", T::Text), requiredArgument("name", T::Text)},
                                    R"({"ref": "r1", "name": "report"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.renaming().updateRenameEntry(arguments.text("ref"), arguments.text("name"));
            return renameStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "acceptRenameProposal",
        .area = CommandArea::Cards,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // Taken before the wait for the same reason as in "runSmartRename": applying can
            // outlast the session.
            const QPointer<SessionCoordinator> coordinator(&space.coordinator());
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> applying =
                space.renaming().acceptRenameProposal();
            const std::optional<ApplyEngine::ExecutionReport> report = co_await applying;
            // The report is a local value and survives the session, so the caller still learns the
            // outcome of the apply. This reply holds only the report's keys, without the rename
            // state.
            if (!coordinator)
                co_return executionReport(report);
            json result = renameStateJson(*coordinator);
            // The report is merged last, so if it shares a key with the rename state, the report's
            // value wins.
            result.update(executionReport(report));
            co_return result;
        },
    });
    registry.add({
        .id = "cancelRenameProposal",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.renaming().cancelRenameProposal();
            return renameStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "renameItems",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Needs no QPointer: the space is used only to start the reading, and after the wait
            // the reply is built from the coroutine's own list. Any use of the coordinator added
            // after the co_await would need the guard.
            QCoro::Task<RenameItemList> reading = space.renaming().buildRenameItems(renameScope(arguments));
            const RenameItemList items = co_await reading;
            co_return json{{"items", renameItemsJson(items)}};
        },
    });
}

/// The requests of renaming files, of rule partitions and of the model's tools, by their names.
void registerCanvasRequestCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "requestManualRename",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("card", T::Text)}, R"({"card": "c1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Opens the input for one card and renames nothing by itself, so the reply is the
            // shorter request state. "runManualRename" is the command that takes the new name.
            space.renaming().requestManualRename(arguments.text("card"));
            return requestStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "requestTemplateRename",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids)}, R"({"cards": ["c1", "c2"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Passes what idSet() gives and does not go through renameScope(), so an omitted
            // "cards" is not marked as the whole space here.
            space.renaming().requestTemplateRename(arguments.idSet("cards"));
            return requestStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "cancelRenameInput",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.renaming().cancelRenameInput();
            return requestStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "runManualRename",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("card", T::Text), requiredArgument("name", T::Text)},
                                    R"({"card": "c1", "name": "report"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Takes the card and the name directly from the arguments, so no earlier
            // "requestManualRename" is checked for here. The reply is the full rename state, which
            // includes "renameError".
            space.renaming().runManualRename(arguments.text("card"), arguments.text("name"));
            return renameStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "dismissRenameError",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.renaming().dismissRenameError();
            return renameStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "renameState",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) { return renameStateJson(space.coordinator()); },
    });
    registerRenameProposalCommands(registry);
    // Partitions by a fixed rule. The command is tied to the Organize step, and its sibling below
    // to Subdivide.
    registry.add({
        .id = "runPartition",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("dimension", T::Text).oneOf(dimensionNames()),
                                     optionalArgument("cards", T::Ids)},
                                    R"({"dimension": "ext", "cards": ["c1", "c2"]})"),
        .step = CanvasStep::Organize,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Read even when "cards" is absent; the contains() test below decides whether the set
            // is used at all.
            const QSet<QString> cards = arguments.idSet("cards");
            // {"dimension": "ext"} partitions the whole space, while adding "cards": ["c1", "c2"]
            // limits the request to those two. An empty set must not stand for the whole space,
            // hence the test on the argument itself. The dereference relies on "dimension" being
            // required and limited to the known names.
            space.coordinator().runPartition(*dimensionOf(arguments), arguments.contains("cards")
                                                                          ? PartitionRequest::cards(cards)
                                                                          : PartitionRequest::wholeSpace());
            // Comes before the reply is built, so that the reply reads the state after settling
            // and not the one in between.
            space.settle();
            return requestStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "runSubdividePartition",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("dimension", T::Text)
                                                                             .oneOf(dimensionNames())},
                                    R"({"group": "g1", "dimension": "type"})"),
        .step = CanvasStep::Subdivide,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The group is passed as given, since the schema checks "group" only as text. The
            // dimension can be dereferenced for the same reason as in "runPartition".
            space.coordinator().runSubdividePartition(arguments.text("group"), *dimensionOf(arguments));
            space.settle();
            return requestStateJson(space.coordinator());
        },
    });
    // Unlike "runSubdividePartition", this names no step and does not settle, so the reply shows
    // the state directly after the call. The same goes for "requestGroupSmartRename" and the tools
    // in the table below.
    registry.add({
        .id = "runSubdivideGroupTool",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text)}, R"({"group": "g1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.coordinator().runSubdivideGroupTool(arguments.text("group"));
            return requestStateJson(space.coordinator());
        },
    });
    registry.add({
        .id = "requestGroupSmartRename",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text)}, R"({"group": "g1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.coordinator().requestGroupSmartRename(arguments.text("group"));
            return requestStateJson(space.coordinator());
        },
    });
    // One row for each tool, all brought to one signature so that a single loop can register them.
    // The lambdas capture nothing, which is what lets them convert to plain function pointers. The
    // first two rows drop the set of ids, so "cards" makes no difference to them; the other three
    // pass it on.
    const struct
    {
        const char *id;
        void (*run)(SessionCoordinator &, const QSet<QString> &);
    } tools[] = {
        {"runSmartOrganizeTool", [](SessionCoordinator &c, const QSet<QString> &) { c.runSmartOrganizeTool(); }},
        {"runRelocateTool", [](SessionCoordinator &c, const QSet<QString> &) { c.runRelocateTool(); }},
        {"runRelocateOnCards", [](SessionCoordinator &c, const QSet<QString> &ids) { c.runRelocateOnCards(ids); }},
        {"runSmartPartitionOnCards",
         [](SessionCoordinator &c, const QSet<QString> &ids) { c.runSmartPartitionOnCards(ids); }},
        {"requestSmartRename", [](SessionCoordinator &c, const QSet<QString> &ids) { c.requestSmartRename(ids); }},
    };
    for (const auto &tool : tools) {
        // The table is a local that ends with this function, while the registered command is
        // called later. The lambda therefore copies the function pointer out of the row, and
        // fromLatin1() makes a string of its own for the id; capturing "tool" by reference would
        // dangle.
        registry.add({
            .id = QString::fromLatin1(tool.id),
            .area = CommandArea::Selection,
            .arguments = ArgumentSchema({optionalArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
            .run = [run = tool.run](CommandSpace &space, const CommandArguments &arguments) {
                // Without "cards" the tool is still called, with whatever set idSet() gives for a
                // missing argument; no whole-space case is chosen here.
                run(space.coordinator(), arguments.idSet("cards"));
                return requestStateJson(space.coordinator());
            },
        });
    }
}

} // namespace

// The one function here that is visible outside, and the way in to all the others. The name lists
// are worked out once, during registration, and stay fixed in the schemas from then on.
void registerCanvasActionCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "canvasActionScene",
        .area = CommandArea::Selection,
        .run = [](CommandSpace &space, const CommandArguments &) { return sceneJson(space.coordinator()); },
    });
    registry.add({
        .id = "canvasActionDescriptors",
        .area = CommandArea::Selection,
        .run = [](CommandSpace &space, const CommandArguments &) {
            const SessionCoordinator &coordinator = space.coordinator();
            // Three separate readings of the same coordinator with no change between them.
            // "destinations" holds action rows of the same form as "actions", not the transfer
            // destinations that "menuContext" lists.
            return json{{"target", targetJson(CanvasActions::sceneTarget(coordinator))},
                        {"actions", descriptorsJson(CanvasActions::descriptors(coordinator))},
                        {"destinations", descriptorsJson(CanvasActions::groupDestinationDescriptors(coordinator))}};
        },
    });
    registry.add({
        .id = "menuContext",
        .area = CommandArea::Selection,
        .run = [](CommandSpace &space, const CommandArguments &) {
            return contextJson(CanvasActions::viewMenuContext(space.coordinator()));
        },
    });
    // Built from the naming function whose result alignmentActionFromName() reads back when the
    // command runs, so the schema and the lookup have to use the same names.
    QStringList alignments;
    for (AlignmentAction action : kAlignmentActions)
        alignments.append(alignmentActionName(action));
    registry.add({
        .id = "performCanvasAction",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({requiredArgument("kind", T::Text).oneOf(kindNames()),
                                     optionalArgument("dimension", T::Text).oneOf(dimensionNames()),
                                     optionalArgument("alignment", T::Text).oneOf(alignments),
                                     optionalArgument("leafGroup", T::Text)},
                                    R"({"kind": "group"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const std::optional<QString> alignment = arguments.optionalText("alignment");
            // Extras are passed on whatever the kind is, and no check is made here that they fit
            // it. {"kind": "group"} leaves all three empty. "leafGroup" is free text in the
            // schema, because group ids, unlike dimensions and alignments, are not a fixed list
            // known at registration.
            CanvasActions::perform(space.coordinator(), kindOf(arguments),
                                   {.dimension = dimensionOf(arguments),
                                    .alignment = alignment ? alignmentActionFromName(*alignment) : std::nullopt,
                                    .leafGroupId = arguments.optionalText("leafGroup")});
            // Settling comes first because the action may change what the scene's target is.
            // sceneJson() then reads a fresh scene, so the reply can name a different target from
            // the one acted on.
            space.settle();
            return sceneJson(space.coordinator());
        },
    });
    registry.add({
        .id = "performWholeSpaceCanvasAction",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({requiredArgument("kind", T::Text).oneOf(kindNames()),
                                     optionalArgument("dimension", T::Text).oneOf(dimensionNames())},
                                    R"({"kind": "stowAllGroups"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Takes no alignment or leaf group. The action is for the whole canvas, yet the reply
            // still describes the scene's own target, which may be a selection.
            CanvasActions::performWholeSpace(space.coordinator(), kindOf(arguments), dimensionOf(arguments));
            space.settle();
            return sceneJson(space.coordinator());
        },
    });
    registry.add({
        .id = "performGroupDestinationAction",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({requiredArgument("kind", T::Text).oneOf(kindNames())},
                                    R"({"kind": "toggleGroupKeep"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The command has no argument for the group: it is found from the coordinator's state,
            // so the right group has to be selected before the call.
            CanvasActions::performGroupDestination(space.coordinator(), kindOf(arguments));
            space.settle();
            return sceneJson(space.coordinator());
        },
    });
    // Adds the rename, partition and tool commands, and through them those that work on a rename
    // proposal.
    registerCanvasRequestCommands(registry);
}

} // namespace zelvo
