// The selection: setting and clearing it, its kind, and the selection reports of the canvas view.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/core/selection_kind.h"

#include <type_traits>

namespace zelvo {

using namespace command_json;

namespace {

// Sets, clears and reports the selection of a space. Handlers take the Selection from the space,
// call its setters, and build the reply from it only afterwards, so the answer shows the state
// that resulted and not the one that was asked for. The commands that pass on a canvas report or
// adopt a group answer with an empty object instead. The queries for the block and for the file
// references can take a set of cards in place of the selected ones.
json selectionKindJson(const SelectionKind &kind)
{
    // With if constexpr, only the branch that fits the alternative is compiled for it, so a branch
    // may use fields the other alternatives lack. The final else takes whatever is not named above
    // it: an alternative added to SelectionKind still compiles and is reported as "none" until it
    // gets its own branch.
    return std::visit(
        [](const auto &value) -> json {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, SelectionKind::SpatialSelection>)
                return json{{"kind", "spatialSelection"},
                            {"groupIds", sortedIds(value.groupIds)},
                            {"cardIds", sortedIds(value.cardIds)}};
            else if constexpr (std::is_same_v<Kind, SelectionKind::SingleCard>)
                return json{{"kind", "singleCard"}, {"cardId", text(value.cardId)}};
            else if constexpr (std::is_same_v<Kind, SelectionKind::MultiCard>)
                return json{{"kind", "multiCard"}, {"cardIds", sortedIds(value.cardIds)}};
            else if constexpr (std::is_same_v<Kind, SelectionKind::Group>)
                return json{{"kind", "group"}, {"groupId", text(value.groupId)}};
            else if constexpr (std::is_same_v<Kind, SelectionKind::Association>)
                return json{{"kind", "association"}, {"associationId", text(value.associationId)}};
            else
                return json{{"kind", "none"}};
        },
        kind.value);
}

json currentSelectionKind(const Selection &selection)
{
    // The kind sits one level down, so a reply without a selection reads {"selection": {"kind":
    // "none"}} and the key is there in either case.
    return json{{"selection", selectionKindJson(selection.kind())}};
}

} // namespace

void registerSelectionCommands(CommandRegistry &registry)
{
    using T = ArgumentType;

    // An argument that is not given leaves its part of the selection to the other setters:
    // {"cards": ["c1", "c2"]} runs selectCards alone. When several are given they are applied in
    // the fixed order below, whatever their order in the request.
    registry.add({
        .id = "select",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids), optionalArgument("group", T::Text).orNull(),
                                     optionalArgument("association", T::Text).orNull(),
                                     optionalArgument("spatialGroups", T::Ids)},
                                    R"({"cards": ["c1", "c2"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // A group first: selecting one empties the spatial set.
            Selection &selection = space.selection();
            // Presence is tested first and the value is then read as an optional, because the
            // schema allows null here: a null group is a request of its own, not the same as
            // leaving the group out.
            if (arguments.contains("group"))
                selection.selectGroup(arguments.optionalText("group"));
            if (arguments.contains("association"))
                selection.selectAssociationId(arguments.optionalText("association"));
            if (arguments.contains("cards"))
                selection.selectCards(arguments.idSet("cards"));
            // Must stay after selectGroup. With {"group": "g1", "spatialGroups": ["g2"]} the group
            // call empties the spatial set and this call then fills it with g2; the other way
            // round g2 would be lost.
            if (arguments.contains("spatialGroups"))
                selection.selectSpatialGroups(arguments.idSet("spatialGroups"));
            return currentSelectionKind(selection);
        },
    });
    registry.add({
        .id = "clearSelection",
        .area = CommandArea::Selection,
        .run = [](CommandSpace &space, const CommandArguments &) {
            Selection &selection = space.selection();
            // Each part of the selection is cleared by its own call, in the order "select" sets
            // them. A part added to Selection needs a line here as well, or it would outlast the
            // command.
            selection.deselectGroup();
            selection.clearAssociationSelection();
            selection.selectCards({});
            selection.selectSpatialGroups({});
            return currentSelectionKind(selection);
        },
    });
    registry.add({
        .id = "selectionKind",
        .area = CommandArea::Selection,
        .run = [](CommandSpace &space, const CommandArguments &) {
            return currentSelectionKind(space.selection());
        },
    });
    // The scope of an AI request: the block the selection lies in, and the files of the chosen cards ("cards" in
    // place of the selected ones when given).
    registry.add({
        .id = "selectedBlock",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // No "cards" gives an empty optional, which leaves the choice to the selection. An
            // empty list gives an optional that holds an empty set, so "no cards" and "not given"
            // stay apart.
            const std::optional<QSet<QString>> override =
                arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt;
            return json{{"blockId", optionalText(space.selection().currentSelectedBlockId(override))}};
        },
    });
    registry.add({
        .id = "selectedFileRefIds",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The same distinction as for the block: {"cards": ["c1"]} asks about c1 whatever is
            // selected, and leaving "cards" out asks about the selection.
            const std::optional<QSet<QString>> override =
                arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt;
            return json{{"fileRefIds", sortedIds(space.selection().selectedFileRefIds(override))}};
        },
    });
    registry.add({
        .id = "canvasViewDidChangeSelection",
        .area = CommandArea::Selection,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids), optionalArgument("groups", T::Ids)},
                                    R"({"cards": ["c1"], "groups": []})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const QSet<QString> cards = arguments.idSet("cards");
            Selection &selection = space.selection();
            // Without "groups" the call is made with the cards alone. Passing an empty set instead
            // would turn a report that says nothing about groups into one that says there are
            // none.
            if (arguments.contains("groups"))
                selection.canvasViewDidChangeSelection(cards, arguments.idSet("groups"));
            else
                selection.canvasViewDidChangeSelection(cards);
            return json::object();
        },
    });
    // Kept in a variable so that both registrations below run the same code. It captures nothing,
    // so the registered copies do not depend on this function's locals.
    const CommandSpec::Run adoptGroupSelection = [](CommandSpace &space, const CommandArguments &arguments) {
        space.selection().adoptGroupSelection(arguments.text("group"));
        return json::object();
    };
    const ArgumentSchema groupOnly({requiredArgument("group", T::Text)}, R"({"group": "g1"})");
    // The canvas view's report and the selection's own operation take the same path.
    registry.add({.id = "canvasViewDidSelectGroup",
                  .area = CommandArea::Selection,
                  .arguments = groupOnly,
                  .run = adoptGroupSelection});
    registry.add({.id = "adoptGroupSelection",
                  .area = CommandArea::Selection,
                  .arguments = groupOnly,
                  .run = adoptGroupSelection});
}

} // namespace zelvo
