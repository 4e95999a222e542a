// Groups on the canvas: creating, dissolving and removing them, moving and nesting them, collapsing and stowing them,
// their names, destinations and file actions.

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/skills/organize_proposal.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/group_notes/group_notes.h"
#include "kit/tools/group_stow_direction.h"

namespace zelvo {

using namespace command_json;

namespace {

// Registers the commands that act on canvas groups, each as a string id tied to an argument
// schema, a handler and, where the command changes the canvas, usually a canvas step. A handler
// keeps no state of its own: it unpacks the checked arguments, builds a small value type if the
// call needs one, and passes the work to one service of the space. Creation, dissolving, moving
// and nesting go to group editing, collapsing to card editing, stowing to block editing,
// destinations to audit, and notes to group notes. Dissolving and removing can also run in two
// calls, where a request leaves a pending group in group editing and a later confirm acts on it.
// The requests, the doomed-groups query and the note commands carry no step.
void registerGroupLifeCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // The second constructor argument is a sample call in JSON. It has to be kept in line with the
    // argument list when either changes, since the two are written separately.
    const ArgumentSchema cardsOnly({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1", "c2"]})");
    const ArgumentSchema groupOnly({requiredArgument("group", T::Text)}, R"({"group": "g1"})");

    registry.add({
        .id = "createGroupSelecting",
        .area = CommandArea::Groups,
        .arguments = cardsOnly,
        .step = CanvasStep::CreateGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The new group's id may be absent, so it passes through optionalText before
            // withResult wraps it. The cards are read as a set, so neither their order nor a
            // repeated id carries meaning.
            return withResult(
                optionalText(space.groupEditing().createGroupSelecting(arguments.idSet("cards"))));
        },
    });
    // Takes the same arguments and step as createGroupSelecting but calls a different editing
    // method, and it is the one of the two with an action kind, a menu label and a shortcut.
    registry.add({
        .id = "groupCards",
        .area = CommandArea::Groups,
        .arguments = cardsOnly,
        .step = CanvasStep::CreateGroup,
        .actionKind = CanvasActionKind::Group,
        .menuLabel = QStringLiteral("成组"),
        .shortcut = QStringLiteral("Ctrl+Alt+G"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            return withResult(optionalText(space.groupEditing().groupCards(arguments.idSet("cards"))));
        },
    });
    registry.add({
        .id = "moveCardsToNewGroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids), requiredArgument("name", T::Text),
                                     optionalArgument("collapseLarge", T::Boolean)},
                                    R"({"cards": ["c1"], "name": "Trip", "collapseLarge": true})"),
        .step = CanvasStep::CreateGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // "collapseLarge" is optional and read without a contains check, so a call that leaves
            // it out gets whatever boolean() gives for an absent argument. The name is required,
            // unlike in the two creators above, which take only cards.
            return withResult(optionalText(space.groupEditing().moveCardsToNewGroup(
                arguments.idSet("cards"), arguments.text("name"), arguments.boolean("collapseLarge"))));
        },
    });
    registry.add({
        .id = "dissolveGroup",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .step = CanvasStep::DissolveGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Works on the named group directly, with no pending stage. Callers that want a
            // confirmation in between use requestGroupDissolve and then
            // confirmPendingGroupDissolve, which is filed under the same step.
            space.groupEditing().dissolveGroup(arguments.text("group"));
            return noResult();
        },
    });
    registry.add({
        .id = "removeGroup",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .step = CanvasStep::RemoveGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Removal has its own step and its own request and confirm pair, so it stays distinct
            // from dissolving all the way through.
            space.groupEditing().removeGroup(arguments.text("group"));
            return noResult();
        },
    });
    registry.add({
        .id = "requestGroupDissolve",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .menuLabel = QStringLiteral("解散组"),
        .shortcut = QStringLiteral("Ctrl+Alt+Shift+G"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The request must come before the read of the pending group below, because the answer
            // is meant to show the state the request left behind.
            space.groupEditing().requestGroupDissolve(arguments.text("group"));
            // The caller learns from this value whether a confirmation is still due: a group id
            // means that confirmPendingGroupDissolve has something to act on, and an absent value
            // means that nothing is pending.
            return json{{"pendingGroupDissolve", optionalText(space.groupEditing().pendingGroupDissolve())}};
        },
    });
    registry.add({
        .id = "requestGroupRemove",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Same pattern as the dissolve request, but the pending group is held under its own
            // accessor, so the answer uses the key "pendingGroupRemove" and the matching confirm
            // is confirmPendingGroupRemove.
            space.groupEditing().requestGroupRemove(arguments.text("group"));
            return json{{"pendingGroupRemove", optionalText(space.groupEditing().pendingGroupRemove())}};
        },
    });
    // Takes no arguments: the group is the one that group editing holds as pending, so a request
    // has to come first. The step sits here and not on the request, because this is the call that
    // carries out the change.
    registry.add({
        .id = "confirmPendingGroupDissolve",
        .area = CommandArea::Groups,
        .step = CanvasStep::DissolveGroup,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.groupEditing().confirmPendingGroupDissolve();
            return noResult();
        },
    });
    registry.add({
        .id = "confirmPendingGroupRemove",
        .area = CommandArea::Groups,
        .step = CanvasStep::RemoveGroup,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // Counterpart of requestGroupRemove. It uses the RemoveGroup step, the same one as the
            // direct removeGroup command, so both routes are recorded as the same kind of change.
            space.groupEditing().confirmPendingGroupRemove();
            return noResult();
        },
    });
    registry.add({
        .id = "requestGroupRename",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Only opens the rename, so there is no step and no result. The new name arrives
            // separately through commitGroupRename.
            space.groupEditing().requestGroupRename(arguments.text("group"));
            return noResult();
        },
    });
    registry.add({
        .id = "commitGroupRename",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("name", T::Text)},
                                    R"({"group": "g1", "name": "Photos"})"),
        .step = CanvasStep::RenameGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The group is named again here instead of being taken from an earlier request, so a
            // caller can rename a group with this command alone.
            space.groupEditing().commitGroupRename(arguments.text("group"), arguments.text("name"));
            return noResult();
        },
    });
    registry.add({
        .id = "doomedGroups",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("groups", T::IdLists), optionalArgument("unsorted", T::Ids)},
                                    R"({"groups": [["R1", "R2"], ["R3"]], "unsorted": ["R4"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The groups a proposal of these members would dissolve.
            OrganizeProposal proposal;
            // Each inner list becomes one proposed group, and only its member ids are filled in;
            // the other fields keep their defaults. The sample call gives two groups, one with R1
            // and R2 and one with R3, and leaves R4 unsorted.
            for (const QStringList &members : arguments.idLists("groups")) {
                OrganizeProposal::Group group;
                group.fileRefIds = members;
                proposal.groups.append(group);
            }
            proposal.unsorted = arguments.ids("unsorted");
            // Created as an explicit array because a default json value is null: with no doomed
            // groups the answer is then an empty list and not null.
            json ids = json::array();
            for (const GroupRecord &group : space.groupEditing().doomedGroups(proposal))
                ids.push_back(text(group.id));
            // "groups" means something different on the way out: the argument holds lists of file
            // reference ids, while the answer holds the ids of existing group records.
            return json{{"groups", ids}};
        },
    });
}

// Registers the commands that move, nest, raise, collapse and stow groups. Two availability rules
// are defined first and given to the commands that need something other than the default; entries
// without one keep whatever CommandSpec starts with.
void registerGroupPlacementCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Repeats the schema of the same name in registerGroupLifeCommands, since that one is local to
    // its function. A change to one does not reach the other.
    const ArgumentSchema groupOnly({requiredArgument("group", T::Text)}, R"({"group": "g1"})");
    // Opening and closing groups is not held back while files are placed on the canvas; the toggle refuses in an
    // archived space and while an edit's writes run on a worker, and the requests of typed commands answer that in
    // their own words.
    const CommandSpec::Availability opensAndCloses = [](const SessionCoordinator &space) {
        return spaceEditGate(space).openCloseAvailability();
    };
    // Reports the command as available in every state of the space, so the handler is reached and
    // can put its own text in the result. The two materialize commands use it; giving them
    // opensAndCloses would let the gate answer before they could.
    const CommandSpec::Availability answersItself = [](const SessionCoordinator &) {
        return ActionAvailability::available();
    };

    registry.add({
        .id = "toggleGroupCollapsed",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .step = CanvasStep::ToggleGroupCollapsed,
        .availability = opensAndCloses,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Collapsing goes through card editing, not group editing. The command flips the
            // present state, so its effect depends on what the group was before;
            // materializeGroupVisibility takes the wanted state instead.
            space.cardEditing().toggleGroupCollapsed(arguments.text("group"));
            return noResult();
        },
    });
    registry.add({
        .id = "materializeGroupVisibility",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("groups", T::Ids), requiredArgument("collapsed", T::Boolean),
                                     optionalArgument("all", T::Boolean)},
                                    R"({"groups": ["g1"], "collapsed": true, "all": false})"),
        .step = CanvasStep::SetGroupsVisibility,
        .availability = answersItself,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // "groups" is required even when "all" is true, so it has to be sent in both cases.
            // The optional text that comes back is the command's own answer, which is why it runs
            // under answersItself.
            return withResult(optionalText(space.cardEditing().materializeGroupVisibility(
                arguments.idSet("groups"), arguments.boolean("collapsed"), arguments.boolean("all"))));
        },
    });
    registry.add({
        .id = "moveGroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("frame", T::Frame)},
                                    R"({"group": "g1", "frame": [0, 0, 300, 200]})"),
        .step = CanvasStep::DragGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Moves a single group and is recorded as DragGroup. Moving several groups, or groups
            // together with loose cards, belongs to applyGroupMoves, which has a separate step.
            space.groupEditing().moveGroup(arguments.text("group"), arguments.frame("frame"));
            return noResult();
        },
    });
    // Describes one element of a "groups" array, not a whole call. applyGroupMoves and
    // dropSelection both use it, so a field added here changes what both accept.
    const ArgumentSchema groupFrame({requiredArgument("group", T::Text), requiredArgument("frame", T::Frame)},
                                    R"({"group": "g1", "frame": [0, 0, 300, 200]})");
    registry.add({
        .id = "applyGroupMoves",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({optionalArgument("groups", T::Objects).withFields(groupFrame), movesArgument(),
                                     raiseArgument()},
                                    R"({"groups": [{"group": "g1", "frame": [10, 10, 300, 200]}],
                                        "moves": [{"cardId": "c1", "x": 40, "y": 60}]})"),
        .step = CanvasStep::MoveGroups,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Collects the frames in the order given, so that groups, cards and the raise request
            // reach the editor in one call and under one step. The sample yields one group move,
            // g1 to [10, 10, 300, 200], and one card move, c1 to (40, 60).
            QList<GroupMove> groups;
            for (const CommandArguments &move : arguments.objects("groups"))
                groups.append({move.text("group"), move.frame("frame")});
            space.groupEditing().applyGroupMoves(groups, cardMoves(arguments), raiseRequest(arguments));
            return noResult();
        },
    });
    registry.add({
        .id = "liftSubgroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("frame", T::Frame),
                                     movesArgument()},
                                    R"({"group": "g2", "frame": [700, 0, 300, 200], "moves": []})"),
        .step = CanvasStep::LiftSubgroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The closing true is fixed here and cannot be set through the command's arguments.
            // The same holds for reparentPlainGroup below.
            space.groupEditing().liftSubgroup(arguments.text("group"), arguments.frame("frame"),
                                                       cardMoves(arguments), true);
            return noResult();
        },
    });
    registry.add({
        .id = "reparentPlainGroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("into", T::Text),
                                     requiredArgument("frame", T::Frame), movesArgument()},
                                    R"({"group": "g2", "into": "g1", "frame": [20, 20, 200, 120]})"),
        .step = CanvasStep::ReparentGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // "into" must be a text, so this command always names a new parent. Taking a group out
            // of its parent is done with liftSubgroup, or with a null parent in the
            // "parentChanges" of dropSelection.
            space.groupEditing().reparentPlainGroup(arguments.text("group"), arguments.text("into"),
                                                             arguments.frame("frame"), cardMoves(arguments), true);
            return noResult();
        },
    });
    registry.add({
        .id = "stowAllGroups",
        .area = CommandArea::Groups,
        .step = CanvasStep::StowGroups,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The value goes straight into withResult, without the optionalText step that
            // materializeGroupStow needs, because this call does not return an optional text.
            return withResult(space.blockEditing().stowAllGroups());
        },
    });
    registry.add({
        .id = "restoreGroupPositions",
        .area = CommandArea::Groups,
        .step = CanvasStep::StowGroups,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // Shares the StowGroups step with stowAllGroups, so stowing and restoring count as the
            // same kind of change in the step table.
            return withResult(space.blockEditing().restoreGroupPositions());
        },
    });
    registry.add({
        .id = "materializeGroupStow",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("direction", T::Text).oneOf({"stowAll", "restorePositions"})},
                                    R"({"direction": "stowAll"})"),
        .step = CanvasStep::StowGroups,
        .availability = answersItself,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Anything but "stowAll" is taken as a restore. That is correct only because the
            // schema limits "direction" to two spellings; a third one added there must get its own
            // branch here, or it would run as a restore.
            const GroupStowDirection direction = arguments.text("direction") == QLatin1String("stowAll")
                ? GroupStowDirection::StowAll
                : GroupStowDirection::RestorePositions;
            return withResult(optionalText(space.blockEditing().materializeGroupStow(direction)));
        },
    });
    registry.add({
        .id = "raiseGroupIsland",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .step = CanvasStep::RaiseGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Raises one group with no other change. A raise that belongs to a move or a drop
            // travels in the "raise" argument of applyGroupMoves or dropSelection, so that it
            // shares their step.
            space.groupEditing().raiseGroupIsland(arguments.text("group"));
            return noResult();
        },
    });
    // The parent is required but may be null, so a caller has to state the null. In the sample, g2
    // is given no parent, which differs from leaving g2 out of the list, where its parent is not
    // mentioned at all.
    const ArgumentSchema parentChange({requiredArgument("group", T::Text), requiredArgument("parent", T::Text).orNull()},
                                      R"({"group": "g2", "parent": null})");
    registry.add({
        .id = "dropSelection",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({optionalArgument("groups", T::Objects).withFields(groupFrame), movesArgument(),
                                     groupChangesArgument(),
                                     optionalArgument("parentChanges", T::Objects).withFields(parentChange),
                                     raiseArgument()},
                                    R"({"groups": [{"group": "g1", "frame": [10, 10, 300, 200]}],
                                        "moves": [{"cardId": "c1", "x": 40, "y": 60}],
                                        "groupChanges": [{"cardId": "c1", "group": "g1"}],
                                        "parentChanges": [{"group": "g2", "parent": null}],
                                        "raise": {"groupIds": ["g1"]}})"),
        .step = CanvasStep::DropSelection,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Gathers every part of one drop before anything is applied, so the editor sees
            // frames, card moves, membership changes, parent changes and raising together and the
            // whole gesture falls under one step. Separate calls would split it into several.
            CanvasSelectionDrop drop;
            // With the sample call the drop ends up holding one frame for g1, one move for c1, one
            // change that puts c1 into g1, one entry that leaves g2 without a parent, and a raise
            // of g1.
            for (const CommandArguments &group : arguments.objects("groups"))
                drop.groupFrames.append({group.text("group"), group.frame("frame")});
            drop.cardMoves = cardMoves(arguments);
            for (const CardGroupChange &change : groupChanges(arguments))
                drop.cardGroupChanges.append({change.cardId, change.targetGroupId});
            // This optionalText is the accessor on the arguments, which turns a JSON null into an
            // absent value. The free function of the same name, used for results, goes the other
            // way, from an optional to JSON.
            for (const CommandArguments &change : arguments.objects("parentChanges"))
                drop.groupParentChanges.append({change.text("group"), change.optionalText("parent")});
            // When no raise was asked for, raiseIslands keeps its default value, so the drop
            // always carries a valid request object and not an optional one.
            if (const std::optional<CanvasZIslandRaiseRequest> raise = raiseRequest(arguments))
                drop.raiseIslands = *raise;
            space.groupEditing().dropSelection(drop);
            return noResult();
        },
    });
}

// Registers the commands that decide where a group's files go. They are handled by audit and not
// by an editing service, but each still has a canvas step.
void registerGroupDestinationCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "setGroupKeepingFilesInPlace",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("keep", T::Boolean)},
                                    R"({"group": "g1", "keep": true})"),
        .step = CanvasStep::KeepGroupFilesInPlace,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Takes the wanted state, so sending the same call twice asks for the same thing. The
            // toggle below depends on the current state, yet both are recorded under
            // KeepGroupFilesInPlace.
            space.audit().setGroupKeepingFilesInPlace(arguments.text("group"),
                                                                      arguments.boolean("keep"));
            return noResult();
        },
    });
    registry.add({
        .id = "toggleGroupKeepingFilesInPlace",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text)}, R"({"group": "g1"})"),
        .step = CanvasStep::KeepGroupFilesInPlace,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.audit().toggleGroupKeepingFilesInPlace(arguments.text("group"));
            return noResult();
        },
    });
    registry.add({
        .id = "setGroupDestination",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("directory", T::Text).orNull()},
                                    R"({"group": "g1", "directory": "/home/me/Photos"})"),
        .step = CanvasStep::SetGroupDestination,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The directory may be null but not left out, so a missing key cannot be mistaken for
            // a wish to have no destination. A null reaches audit as an absent directory.
            space.audit().setGroupDestination(arguments.text("group"), arguments.optionalText("directory"));
            return noResult();
        },
    });
}

// Registers the commands for a group's note, summary and color. They use runTask in place of run
// because the store answers asynchronously: each handler is a coroutine that starts the write,
// waits for its bool and reports it.
void registerGroupNoteCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Not history steps; refused with the gate's reason while the space takes no changes. {"stored": false} when the
    // store did not take the value (an unknown group, a failed write).
    const auto takesChanges = [](const SessionCoordinator &space) {
        return spaceEditGate(space).orderChangeAvailability();
    };
    registry.add({
        .id = "setGroupNote",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("note", T::Text).orNull()},
                                    R"({"group": "g1", "note": "Receipts for the tax return"})"),
        .availability = takesChanges,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // The strings made for this call are destroyed at the end of the statement, before the
            // co_await, so setGroupNote must hold its own copies of whatever it needs after
            // suspending. The handler itself uses space and arguments only up to this point.
            QCoro::Task<bool> writing =
                space.groupNotes().setGroupNote(arguments.text("group"), arguments.optionalText("note"));
            const bool stored = co_await writing;
            co_return json{{"stored", stored}};
        },
    });
    registry.add({
        .id = "setGroupSummary",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("summary", T::Text).orNull()},
                                    R"({"group": "g1", "summary": "Scans of 2023"})"),
        .availability = takesChanges,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            QCoro::Task<bool> writing = space.groupNotes().setGroupSummary(
                arguments.text("group"), arguments.optionalText("summary"));
            // Nothing but the bool is used after this suspension. Code added below it that reads
            // space or arguments would need both to outlive the wait, since a coroutine keeps
            // reference parameters as references.
            const bool stored = co_await writing;
            co_return json{{"stored", stored}};
        },
    });
    registry.add({
        .id = "setGroupColor",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("color", T::Text).orNull()},
                                    R"({"group": "g1", "color": "#5B7FB5"})"),
        .availability = takesChanges,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // The color travels as plain text, such as "#5B7FB5", and is not parsed here. A null
            // arrives as an absent color, in the same way as for the note and the summary.
            QCoro::Task<bool> writing = space.groupNotes().setGroupColor(
                arguments.text("group"), arguments.optionalText("color"));
            const bool stored = co_await writing;
            co_return json{{"stored", stored}};
        },
    });
}

} // namespace

// The one function here with external linkage. The helpers live in an unnamed namespace, so a new
// helper has to be called from this list or its commands never reach the registry.
void registerGroupCommands(CommandRegistry &registry)
{
    registerGroupLifeCommands(registry);
    registerGroupPlacementCommands(registry);
    registerGroupDestinationCommands(registry);
    registerGroupNoteCommands(registry);
}

} // namespace zelvo
