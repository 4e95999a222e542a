// Cards on the canvas: moves, copies into groups, previews, removal and new files.

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

using namespace command_json;

// Each command here names a canvas step, from which the registry fills in the history policy. Only
// "toggleCardPreview" brings its own availability; the others fall under the default rule for
// recorded commands. The run functions decode the arguments and hand the work to card editing or
// to the view requests, so the rules of an edit belong there and not here.
void registerCardCommands(CommandRegistry &registry)
{
    using T = ArgumentType;

    // Every argument is optional, so {} passes the schema and runs with no moves, no group
    // changes, no raise and no label. Moves and group changes are separate lists matched by card
    // id: a card can move without an entry in "groupChanges", and the reverse.
    registry.add({
        .id = "applyCardMoves",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({movesArgument(), groupChangesArgument(), raiseArgument(),
                                     optionalArgument("label", T::Text).orNull(),
                                     optionalArgument("preserveLooseCardOrder", T::Boolean)},
                                    R"({"moves": [{"cardId": "c1", "x": 40, "y": 60, "zOrder": 3}],
                                        "groupChanges": [{"cardId": "c1", "group": null}],
                                        "raise": {"groupIds": [], "cardIds": ["c1"]}, "label": null,
                                        "preserveLooseCardOrder": false})"),
        .step = CanvasStep::MoveCards,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // A label that is absent and one given as null both arrive as nullopt, so the edit
            // cannot tell them apart.
            space.cardEditing().applyCardMoves(cardMoves(arguments), groupChanges(arguments),
                                                         raiseRequest(arguments), arguments.optionalText("label"),
                                                         CanvasOperationKind::MoveCards,
                                                         arguments.boolean("preserveLooseCardOrder"));
            return noResult();
        },
    });
    // "group" must be written out even when it is null. `optionalText` reads an absent argument
    // and a null one alike, so the schema is what keeps a forgotten group from passing as a null
    // one.
    registry.add({
        .id = "moveCards",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids), requiredArgument("group", T::Text).orNull()},
                                    R"({"cards": ["c1"], "group": "g1"})"),
        .step = CanvasStep::MoveCards,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.cardEditing().moveCards(arguments.idList("cards"), arguments.optionalText("group"));
            return noResult();
        },
    });
    // The schema's choices come from the same table as the names, so an action added to
    // `kAlignmentActions` is accepted here without another edit. The list has to be filled before
    // the registration below copies it into `oneOf`.
    QStringList alignments;
    for (AlignmentAction action : kAlignmentActions)
        alignments.append(alignmentActionName(action));
    // The view works out where the cards land (their frames and the groups under them); the moves arrive here.
    registry.add({
        .id = "alignCards",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("action", T::Text).oneOf(alignments), movesArgument(),
                                     groupChangesArgument()},
                                    R"({"action": "alignLeft", "moves": [{"cardId": "c2", "x": 40, "y": 300,
                                        "zOrder": 2}], "groupChanges": [{"cardId": "c2", "group": null}]})"),
        .step = CanvasStep::MoveCards,
        .actionKind = CanvasActionKind::AlignCards,
        .menuLabel = QStringLiteral("对齐与分布"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // `alignmentActionFromName` must read back each name that `alignmentActionName`
            // writes. The assertion is gone in builds without asserts, and the dereference below
            // relies on that pairing alone.
            const std::optional<AlignmentAction> action = alignmentActionFromName(arguments.text("action"));
            Q_ASSERT(action); // the schema holds the action to its choices
            // Only "action" is required. Without "moves" and "groupChanges" both lists are empty,
            // and the action still reaches card editing.
            space.cardEditing().alignCards(*action, cardMoves(arguments), groupChanges(arguments));
            return noResult();
        },
    });
    // This availability replaces the default rule for recorded commands. The cards are read as a
    // set, so an id given twice is passed on once and the order given is lost.
    registry.add({
        .id = "toggleCardPreview",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .step = CanvasStep::TogglePreview,
        .menuLabel = QStringLiteral("展开/收起预览"),
        // Not held back while files are placed on the canvas; an archived space and an edit whose writes run on a
        // worker refuse it.
        .availability = [](const SessionCoordinator &space) { return spaceEditGate(space).openCloseAvailability(); },
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Held back while the compare overlay is open, as the view's menu and key are.
            space.viewRequests().requestTogglePreview(arguments.idSet("cards"));
            // The request's outcome is not passed on: the answer is {} whether the toggle went
            // through or was held back.
            return noResult();
        },
    });
    // The keys of "toGroups" are the card ids used in "moves": the example pairs c1's move to (0,
    // 0) with group g1. That move has no "zOrder", so `cardMoves` fills in 0.
    registry.add({
        .id = "copyCardsToGroups",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({movesArgument(), optionalArgument("toGroups", T::IdMap)},
                                    R"({"moves": [{"cardId": "c1", "x": 0, "y": 0}], "toGroups": {"c1": "g1"}})"),
        .step = CanvasStep::CopyCards,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // A card without an entry in "toGroups" is copied loose.
            space.cardEditing().copyCardsToGroups(cardMoves(arguments), arguments.idMap("toGroups"));
            // The answer says nothing about the copies, so a caller that needs them has to look
            // them up afterwards.
            return noResult();
        },
    });
    // This one goes straight to card editing, while "removeCards" goes through the view requests.
    // Both record under the same step, but a change made on one path does not reach the other.
    registry.add({
        .id = "removeCard",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("card", T::Text)}, R"({"card": "c1"})"),
        .step = CanvasStep::RemoveCards,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.cardEditing().removeCard(arguments.text("card"));
            return noResult();
        },
    });
    registry.add({
        .id = "removeCards",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1", "c2"]})"),
        .step = CanvasStep::RemoveCards,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The ids arrive without repeats and in the order given: ["c1", "c2", "c1"] becomes
            // c1, c2.
            space.viewRequests().removeCards(arguments.idList("cards"));
            return noResult();
        },
    });
    // The run function tests for "markdown" alone and takes any other kind as plain text. A third
    // kind added to the schema's choices needs its own branch here, or it would create a plain
    // text file.
    registry.add({
        .id = "createNewFile",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("kind", T::Text).oneOf({"plainText", "markdown"}),
                                     requiredArgument("at", T::Point)},
                                    R"({"kind": "markdown", "at": [100, 80]})"),
        .step = CanvasStep::CreateNewFile,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // In the space's default folder.
            const NewFileKind kind =
                arguments.text("kind") == QLatin1String("markdown") ? NewFileKind::Markdown : NewFileKind::PlainText;
            // When `createNewFile` returns no value the answer is {"result": null}, so a caller
            // has to check for null before using the text.
            return withResult(optionalText(space.cardEditing().createNewFile(kind, arguments.point("at"))));
        },
    });
}

} // namespace zelvo
