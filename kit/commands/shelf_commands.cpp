// Transfers across the canvas's edge: cards to the shelf, shelf items onto the canvas, an item put back into its
// space, and cards or a group copied or moved into another space. Each records one canvas step.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/shelf/shelf_store.h"

#include <QUrl>

namespace zelvo {

using namespace command_json;

namespace {

/// "mode": "move" (the default) or "copy".
ShelfTransferMode shelfCommandMode(const CommandArguments &arguments)
{
    // Only the text "copy" leads to Copy; a missing mode and any other text give Move. Rejecting
    // unknown words is therefore the task of the oneOf list in the schema.
    return arguments.optionalText("mode").value_or(QStringLiteral("move")) == u"copy" ? ShelfTransferMode::Copy
                                                                                       : ShelfTransferMode::Move;
}

json shelfCommandEntries(const std::vector<ShelfStore::Entry> &entries)
{
    json list = json::array();
    for (const ShelfStore::Entry &entry : entries) {
        // The braces hold pairs that each begin with a string, which json reads as one object.
        // Each entry is thus appended as a whole and not as a list of pairs.
        list.push_back({{"item", text(entry.item.id)},
                        {"fileRef", text(entry.fileRef.id)},
                        {"path", text(entry.fileRef.currentPath)},
                        {"groupName", optionalText(entry.item.groupName)}});
    }
    return list;
}

/// The files a drag of the items carries: "files" when given, else each item's current path as the shelf holds it
/// (what the shelf's own drag would carry); an unknown item keeps an empty place, so the drop reads as stale.
QList<QUrl> shelfCommandFiles(const CommandSpace &space, const CommandArguments &arguments,
                              const QStringList &itemIds)
{
    QList<QUrl> files;
    // Given files are used as they stand, in the order of the request, and the shelf is not
    // consulted.
    if (arguments.contains("files")) {
        for (const QString &path : arguments.ids("files"))
            files.append(QUrl::fromLocalFile(path));
        return files;
    }
    // The paths are collected once, so each item then costs one lookup instead of another pass
    // over the shelf's entries.
    QHash<QString, QString> paths;
    for (const ShelfStore::Entry &entry : ShelfStore(space.context().db()).entries())
        paths.insert(entry.item.id, entry.fileRef.currentPath);
    // There is one URL for each item, in the same order. For the items s1, x and s2 with x
    // unknown, value() returns an empty string for x, and the result is three URLs with an empty
    // one in the middle. Leaving x out would move the file of s2 to the place of x.
    for (const QString &id : itemIds)
        files.append(QUrl::fromLocalFile(paths.value(id)));
    return files;
}

} // namespace

void registerShelfCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // A function and not a shared value, so each schema gets an argument of its own. It serves the
    // commands whose missing mode means "move"; transferToSpace spells out its argument separately
    // because its default differs.
    const auto modeArgument = [] { return optionalArgument("mode", T::Text).oneOf({"move", "copy"}); };
    registry.add({
        .id = "transferCardsToShelf",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids), optionalArgument("group", T::Text),
                                     modeArgument()},
                                    R"({"cards": ["c1", "c2"], "group": "g1", "mode": "move"})"),
        .step = CanvasStep::CardsToShelf,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The cards are read as a list, which keeps their order, and not as a set as in
            // transferToSpace.
            const std::optional<std::vector<ShelfStore::Entry>> entries = space.transferEditing().transferCardsToShelf(
                arguments.ids("cards"), arguments.optionalText("group"), shelfCommandMode(arguments));
            // An empty optional becomes null, while a transfer that returns no entries becomes an
            // empty list, so the caller can tell the two apart.
            return withResult(entries ? shelfCommandEntries(*entries) : json(nullptr));
        },
    });
    registry.add({
        .id = "transferShelfItemsToCanvas",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("items", T::Ids), optionalArgument("files", T::Ids),
                                     optionalArgument("asGroup", T::Boolean), requiredArgument("at", T::Point),
                                     modeArgument()},
                                    R"({"items": ["s1"], "files": ["/tmp/a.txt"], "asGroup": false, "at": [100, 80],)"
                                    R"( "mode": "move"})"),
        .step = CanvasStep::ShelfItemsToCanvas,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Read once and used for both the file list and the transfer, so that an item and its
            // file stand at the same index in the two lists.
            const QStringList items = arguments.ids("items");
            const QList<QUrl> files = shelfCommandFiles(space, arguments, items);
            return withResult(space.transferEditing().transferShelfItemsToCanvas(
                items, files, arguments.boolean("asGroup"), arguments.point("at"), shelfCommandMode(arguments)));
        },
    });
    registry.add({
        .id = "putBackShelfItem",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("item", T::Text)}, R"({"item": "s1"})"),
        .step = CanvasStep::PutBackShelfItem,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The request names only the item. There is no point, mode or destination to give,
            // unlike in the transfers around it.
            return withResult(space.transferEditing().putBackShelfItem(arguments.text("item")));
        },
    });
    registry.add({
        .id = "transferToSpace",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids), optionalArgument("group", T::Text),
                                     requiredArgument("destination", T::Text),
                                     optionalArgument("mode", T::Text).oneOf({"copy", "move"})},
                                    R"({"cards": ["c1"], "destination": "s2", "mode": "copy"})"),
        .step = CanvasStep::TransferToSpace,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Either some cards or one group.
            if (arguments.contains("cards") == arguments.contains("group"))
                arguments.refuse("cards", QStringLiteral("give either \"cards\" or \"group\""));
            // The test above compares the two presences: with both or neither given they are equal
            // and the request is refused. The choice below counts on that, since it looks at
            // "group" alone and takes anything else to be cards.
            CrossSpaceTransferTarget target;
            if (arguments.contains("group"))
                target.target = CrossSpaceTransferTarget::Group{arguments.text("group")};
            else
                target.target = CrossSpaceTransferTarget::Cards{arguments.idSet("cards")};
            // Here a missing mode means copy, the opposite of the shelf commands, so
            // shelfCommandMode cannot be reused. A request with only cards and a destination
            // copies them, and the caller must write "move" for a move.
            const CrossSpaceTransferMode mode = arguments.optionalText("mode").value_or(QStringLiteral("copy")) == u"move"
                                                    ? CrossSpaceTransferMode::Move
                                                    : CrossSpaceTransferMode::Copy;
            // This transfer goes through the coordinator itself, whereas the shelf commands above
            // go through the transfer editing of the space.
            return withResult(space.coordinator().transferToSpace(target, mode, arguments.text("destination")));
        },
    });
}

} // namespace zelvo
