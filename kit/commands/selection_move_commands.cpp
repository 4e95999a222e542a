// Moving the selection into folders (set up, then reviewed) and moving a flow block's members into its stages'
// folders. A target is {"group"}, {"block", "stage"} (a null or absent stage: the unstaged cards) or neither (the
// loose files).

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"

namespace zelvo {

using namespace command_json;

namespace {

using Target = SelectionMove::Target;

// Runs the set-up and preview of a selection move through the space's Audit, and asks it for moves
// of chosen cards, group members and flow members. The pending state lives in Audit: a handler
// calls an operation and then reads the state back for its reply, where null means that nothing is
// pending. The set-up goes from begin through any number of updates to the preview, and can be
// returned to from there. Targets link the rows of a request to the destinations of the move, with
// targetOf reading them and targetJson writing them.
json targetJson(const Target &target)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Files leaves the switch and gets the plain string "files", whereas a request
    // expresses the same target by naming neither a group nor a block.
    switch (target.kind) {
    case Target::Kind::Group:
        return json{{"group", text(target.id)}};
    case Target::Kind::Stage:
        return json{{"block", text(target.id)}, {"stage", optionalText(target.stage)}};
    case Target::Kind::Files:
        break;
    }
    return "files";
}

// The order decides when a request names too much: {"group": "g1", "block": "F"} is the group g1.
// The stage is read only together with a block, so {"stage": "s1"} alone means the loose files.
Target targetOf(const CommandArguments &arguments)
{
    if (const std::optional<QString> group = arguments.optionalText("group"))
        return Target::group(*group);
    if (const std::optional<QString> block = arguments.optionalText("block"))
        return Target::stageOf(*block, arguments.optionalText("stage"));
    return Target::files();
}

json rowsJson(const std::vector<SelectionMove::Destination> &rows)
{
    json list = json::array();
    for (const SelectionMove::Destination &row : rows) {
        // The target is what identifies a row; updateSelectionMove finds the row to change by it
        // and not by position or name. An unset name or directory is written as null.
        list.push_back(json{{"target", targetJson(row.id)},
                            {"name", optionalText(row.name)},
                            {"directory", optionalText(row.directory)},
                            {"fileCount", row.fileCount},
                            {"canRemember", row.canRemember}});
    }
    return list;
}

/// The selection move as the dialog sees it: its choices, its rows, its scope and what it took.
json selectionMoveJson(const std::optional<SelectionMove> &move)
{
    // The key is present even without a move, so a caller can test its value for null. The return
    // also protects the code below, which dereferences the optional freely.
    if (!move)
        return json{{"selectionMove", nullptr}};
    json cards = json::array();
    for (const CardRecord &card : move->cards)
        cards.push_back(json{{"id", text(card.id)}, {"target", targetJson(move->targetByCardId.value(card.id))}});
    // Kept apart from "cards", which lists all cards of the move with their targets. This list
    // holds just the ids of what scopedCards() returns for the current state of the move.
    json scoped = json::array();
    for (const CardRecord &card : move->scopedCards())
        scoped.push_back(text(card.id));
    // Held in a local because it is both tested and read in the reply. Both arms there are wrapped
    // in json, since an id and a null pointer have no common type for the conditional.
    const std::optional<GroupRecord> flow = move->singleFlow();
    // Both lists of rows are reported. Updates are matched against "destinations", so a row
    // missing from "visibleDestinations" can still be given a directory.
    return json{{"selectionMove",
                 {{"mode", text(selectionMoveModeRawValue(move->mode))},
                  {"commonDirectory", optionalText(move->commonDirectory)},
                  {"keepGroupFolders", move->keepGroupFolders},
                  {"stageFilter", optionalText(move->stageFilter)},
                  {"destinations", rowsJson(move->destinations)},
                  {"visibleDestinations", rowsJson(move->visibleDestinations())},
                  {"cards", cards},
                  {"scopedCards", scoped},
                  {"rootGroupIds", sortedIds(move->rootGroupIds)},
                  {"selectedItemCount", move->selectedItemCount},
                  {"duplicateCount", move->duplicateCount},
                  {"singleFlow", flow ? json(text(flow->id)) : json(nullptr)}}}};
}

json pendingDirectoryMoveJson(const std::optional<DirectoryMoveRequest> &request)
{
    // As with the selection move, the key stays and its value is null when no request is waiting.
    if (!request)
        return json{{"pendingDirectoryMove", nullptr}};
    return json{{"pendingDirectoryMove",
                 {{"cards", sortedIds(request->cardIds)},
                  {"directory", text(request->directory)},
                  {"group", optionalText(request->groupId)}}}};
}

// Reads the move from Audit anew, so it has to be called after the operation whose outcome it
// reports.
json afterMove(const CommandSpace &space)
{
    return selectionMoveJson(space.audit().selectionMove());
}

} // namespace

void registerSelectionMoveCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "selectionMove",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) { return afterMove(space); },
    });
    registry.add({
        .id = "beginSelectionMove",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The call's outcome is seen only in the reply: "selectionMove" is null if Audit holds
            // no move afterwards.
            space.audit().beginSelectionMove();
            return afterMove(space);
        },
    });
    // The directory is required but may be null. To clear a row's directory the caller has to say
    // so, and a row that merely forgets the field is not taken for a request to clear it.
    const ArgumentSchema row({optionalArgument("group", T::Text), optionalArgument("block", T::Text),
                              optionalArgument("stage", T::Text).orNull(),
                              requiredArgument("directory", T::Text).orNull()},
                             R"({"group": "g1", "directory": "/tmp/out"})");
    registry.add({
        .id = "updateSelectionMove",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema(
            {optionalArgument("mode", T::Text).oneOf({"individual", "common"}),
             optionalArgument("commonDirectory", T::Text).orNull(), optionalArgument("keepGroupFolders", T::Boolean),
             optionalArgument("stageFilter", T::Text).orNull(), optionalArgument("rows", T::Objects).withFields(row)},
            R"({"mode": "common", "commonDirectory": "/tmp/out", "rows": [{"group": "g1", "directory": "/tmp/g"}]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // What is not given stays as it is.
            Audit &audit = space.audit();
            // Without a move there is nothing to edit, and an update does not start one: the reply
            // is the null move. The dereference below relies on this check.
            if (!audit.selectionMove())
                return afterMove(space);
            // The edits go into a copy, and Audit receives them together in one
            // updateSelectionMove call, so it never holds a move with only some of the fields
            // changed.
            SelectionMove edited = *audit.selectionMove();
            // The dereference relies on the schema, which admits only "individual" and "common". A
            // mode added to that list must also be known to selectionMoveModeFromRawValue, or an
            // empty optional would be dereferenced here.
            if (arguments.contains("mode"))
                edited.mode = *selectionMoveModeFromRawValue(arguments.text("mode"));
            // Leaving the field out keeps the current directory, while null empties it. The stage
            // filter below follows the same rule.
            if (arguments.contains("commonDirectory"))
                edited.commonDirectory = arguments.optionalText("commonDirectory");
            if (arguments.contains("keepGroupFolders"))
                edited.keepGroupFolders = arguments.boolean("keepGroupFolders");
            if (arguments.contains("stageFilter"))
                edited.stageFilter = arguments.optionalText("stageFilter");
            // Rows are applied in the order given, so of two rows for the group g1 the later one
            // decides. A row whose target matches no destination changes nothing and raises no
            // error.
            for (const CommandArguments &entry : arguments.objects("rows")) {
                const Target target = targetOf(entry);
                // The search goes on after a match, so each destination with an equal target gets
                // the directory. For {"group": "g1", "directory": null} the directory of g1's row
                // becomes unset.
                for (SelectionMove::Destination &destination : edited.destinations) {
                    if (destination.id == target)
                        destination.directory = entry.optionalText("directory");
                }
            }
            // The reply is read back from Audit and not from the edited copy, so it shows what
            // Audit holds after taking the update.
            audit.updateSelectionMove(edited);
            return afterMove(space);
        },
    });
    registry.add({
        .id = "rememberSelectionMoveDestination",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({optionalArgument("group", T::Text), optionalArgument("block", T::Text),
                                     optionalArgument("stage", T::Text).orNull(),
                                     requiredArgument("directory", T::Text)},
                                    R"({"group": "g1", "directory": "/tmp/out"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The target is read from the top level of the request, with the same fields as a row.
            // Unlike a row's, the directory here may not be null, as there has to be a folder to
            // remember.
            space.audit().rememberSelectionMoveDestination(targetOf(arguments),
                                                                         arguments.text("directory"));
            // The reply gives the size of the canvas undo stack after the call. Comparing it with
            // the size before tells a caller whether the stack has grown.
            return json{{"entries", space.history().canvasUndoStack().size()}};
        },
    });
    registry.add({
        .id = "previewSelectionMove",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            Audit &audit = space.audit();
            // The probe is handed in by the command, so Audit does not choose for itself what it
            // looks at. The pending state is read only after this call, because the preview is
            // what sets it.
            audit.previewSelectionMove(PlanBuilder::FSProbe::live());
            const std::optional<SelectionMove::Resolution> &pending = audit.pendingSelectionMove();
            // Starts as an explicit object so that a pending move without folders is written as {}
            // and not as null.
            json folders = json::object();
            if (pending) {
                // Iterators are used because a range-based loop over a Qt map or hash yields only
                // the values, and the card id is the key.
                for (auto it = pending->directoriesByCardId.cbegin(); it != pending->directoriesByCardId.cend(); ++it)
                    folders[text(it.key())] = text(it.value());
            }
            return json{{"pendingSelectionMove",
                         pending ? json{{"directoriesByCardId", folders},
                                        {"unboundRefIds", sortedIds(pending->unboundRefIds)}}
                                 : json(nullptr)}};
        },
    });
    registry.add({
        .id = "returnToSelectionMoveSetup",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The reply describes the set-up again and not the preview, so the caller can go on
            // with updateSelectionMove from the values it shows.
            space.audit().returnToSelectionMoveSetup();
            return afterMove(space);
        },
    });
    // Moving chosen files, or a group's present members, into one folder, reviewed before anything moves.
    // Refused, with the edit gate's reason, while the space takes no changes (archived, or placing files).
    const CommandSpec::Availability reviewsMoves = [](const SessionCoordinator &space) {
        // The gate is made anew on each check from the space being asked about. Nothing is fixed
        // at registration, so the answer follows the space as its state changes.
        return spaceEditGate(space).orderChangeAvailability();
    };
    registry.add({
        .id = "requestMoveToDirectory",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids), requiredArgument("directory", T::Text)},
                                    R"({"cards": ["c1"], "directory": "/tmp/out"})"),
        .availability = reviewsMoves,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            Audit &audit = space.audit();
            // The cards go in as a set, so a card named twice counts once and the order of the
            // request is not kept. The reply shows the request that awaits review; it is no sign
            // that files have moved.
            audit.requestMoveToDirectory(arguments.idSet("cards"), arguments.text("directory"),
                                         PlanBuilder::FSProbe::live());
            return pendingDirectoryMoveJson(audit.pendingDirectoryMove());
        },
    });
    registry.add({
        .id = "requestMoveGroupMembers",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("directory", T::Text)},
                                    R"({"group": "g1", "directory": "/tmp/out"})"),
        .availability = reviewsMoves,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            Audit &audit = space.audit();
            // The caller names only the group. Which cards were taken can be read from "cards" in
            // the reply, which has the same form as for requestMoveToDirectory.
            audit.requestMoveGroupMembers(arguments.text("group"), arguments.text("directory"),
                                          PlanBuilder::FSProbe::live());
            return pendingDirectoryMoveJson(audit.pendingDirectoryMove());
        },
    });
    registry.add({
        .id = "requestMoveFlowMembers",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), optionalArgument("stage", T::Text).orNull()},
                                    R"({"block": "F", "stage": "s1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            Audit &audit = space.audit();
            // The stage is passed on as an optional without a test for presence, so a null stage
            // and one left out both arrive empty.
            audit.requestMoveFlowMembers(arguments.text("block"), arguments.optionalText("stage"),
                                         PlanBuilder::FSProbe::live());
            const auto &pending = audit.pendingFlowMove();
            json folders = json::object();
            if (pending) {
                for (auto it = pending->directoriesByCardId.cbegin(); it != pending->directoriesByCardId.cend(); ++it)
                    folders[text(it.key())] = text(it.value());
            }
            // Null means that no flow move is pending. A pending one that has no folders still
            // appears, with an empty "directoriesByCardId" beside its count of skipped files.
            return json{{"pendingFlowMove", pending ? json{{"blockId", text(pending->blockId)},
                                                           {"directoriesByCardId", folders},
                                                           {"skippedFileCount", pending->skippedFileCount()}}
                                                    : json(nullptr)}};
        },
    });
}

} // namespace zelvo
