// `kitctl shelf …`: the shelf of a database file, through the shelf store: its items in order, enqueueing files or
// references, reordering, dequeueing, clearing, and putting an item back into the space it came from.

#include "tools/kitctl/kitctl.h"

#include "kit/base/clock.h"
#include "kit/database/card_record.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/database/stored_date.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/shelf/shelf_store.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Maps each verb to a short function that parses its arguments, opens an existing database, calls
// ShelfStore and prints one line of JSON. The store does the work; the code here checks options
// and shapes the output. Reorder, dequeue and clear end by printing the shelf as read back
// afterwards, so their output has the form of `list`. The usage text also names verbs that the
// table in shelfDispatch lacks, such as place and login-item, which register themselves under the
// same group.
const char *const kShelfUsage =
    "usage: kitctl shelf <subcommand> --db FILE ...\n\n"
    "subcommands:\n"
    "  list --db FILE                                     the shelf's items with their files, in shelf order\n"
    "  enqueue --db FILE PATH...                          files onto the top of the shelf\n"
    "  enqueue --db FILE --refs [--source ID] [--group NAME] REF_ID...\n"
    "                                                     file references onto the top of the shelf\n"
    "  reorder --db FILE ITEM_ID...                       the shelf in this order (every item once)\n"
    "  dequeue --db FILE ITEM_ID...                       removes items from the shelf\n"
    "  clear --db FILE                                    removes every item\n"
    "  destination --db FILE ITEM_ID...                   where each item would be put back\n"
    "  put-back --db FILE [--expect SPACE] ITEM_ID        returns an item to the space it came from\n"
    "  rows --db FILE                                     the panel's rows: group headers and items\n"
    "  place|snap|zone|size|origin JSON                   the panel's placement arithmetic (y-up points)\n"
    "  login-item --config DIR [--wants on|off]           the autostart entry that starts the shelf at login\n";

// Keeps a missing value apart from an empty one: nullopt becomes JSON null, an empty string stays
// "".
json shelfOptionalText(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// Gives the columns of the shelf item alone. The optional fields are always present, as null when
// unset, so a reader can count on the keys.
json shelfItemJson(const ShelfItemRecord &item)
{
    return {{"id", item.id.toStdString()},
            {"fileRefId", item.fileRefId.toStdString()},
            {"sortOrder", item.sortOrder},
            {"addedAt", formatStoredDate(item.addedAt).toStdString()},
            {"sourceSessionId", shelfOptionalText(item.sourceSessionId)},
            {"groupToken", shelfOptionalText(item.groupToken)},
            {"groupName", shelfOptionalText(item.groupName)}};
}

// Adds to the item what its file reference knows. `directory` is true for the Directory kind and
// false for every other one.
json shelfEntryJson(const ShelfStore::Entry &entry)
{
    json item = shelfItemJson(entry.item);
    item["path"] = entry.fileRef.currentPath.toStdString();
    item["directory"] = entry.fileRef.resolvedItemKind() == FileRefRecord::ItemKind::Directory;
    return item;
}

// Used for the cards a put-back creates; groupId is null for a card outside a group.
json shelfCardJson(const CardRecord &card)
{
    return {{"id", card.id.toStdString()},   {"fileRefId", card.fileRefId.toStdString()},
            {"x", card.x},                   {"y", card.y},
            {"zOrder", card.zOrder},         {"groupId", shelfOptionalText(card.groupId)}};
}

// Fixes DatabaseUse::Existing for the commands of this table, so none of them asks for a new
// database. A maximum of -1 stands for an open-ended list, as in `PATH...`.
CommandSpec shelfSpec(const char *usage, qsizetype minPositional, qsizetype maxPositional,
                      QStringList valueOptions = {}, QStringList flags = {})
{
    return CommandSpec{QString::fromLatin1(usage), std::move(valueOptions), std::move(flags), minPositional,
                       maxPositional, DatabaseUse::Existing};
}

/// Prints the shelf as `list` does: what the commands that change the order leave behind.
int shelfPrintEntries(const std::shared_ptr<DatabaseQueue> &db)
{
    // Starts as an array because a default json value is null: an empty shelf prints
    // {"entries":[]}.
    json entries = json::array();
    for (const ShelfStore::Entry &entry : ShelfStore(db).entries())
        entries.push_back(shelfEntryJson(entry));
    printLine(QString::fromStdString(json{{"entries", entries}}.dump()));
    return 0;
}

int shelfList(const QStringList &args)
{
    // The temporary Invocation lives until the whole expression is done, so its database handle
    // stays valid while the entries are printed.
    return shelfPrintEntries(parseAndOpen(args, shelfSpec("usage: kitctl shelf list --db FILE", 0, 0)).db);
}

// Has two modes with different output: with --refs the positionals are ids and the printed items
// lack `path` and `directory`; without it they are file paths and the printed entries have both.
int shelfEnqueue(const QStringList &args)
{
    const char *usage =
        "usage: kitctl shelf enqueue --db FILE PATH... | --refs [--source ID] [--group NAME] REF_ID...";
    const Invocation invocation = parseAndOpen(
        args, shelfSpec(usage, 1, -1, {QStringLiteral("source"), QStringLiteral("group")}, {QStringLiteral("refs")}));
    const ParsedArguments &arguments = invocation.arguments;
    ShelfStore shelf(invocation.db);
    // Read once, so everything enqueued by one call is given the same time.
    const QDateTime now = Clock::system()->now();
    json entries = json::array();
    if (arguments.flag(QStringLiteral("refs"))) {
        // Stays empty without --group, which is not the same as a group with an empty name.
        std::optional<ShelfStore::GroupTag> tag;
        if (const std::optional<QString> name = arguments.option(QStringLiteral("group")))
            tag = ShelfStore::GroupTag(*name);
        for (const ShelfItemRecord &item :
             shelf.enqueue(arguments.positional, arguments.option(QStringLiteral("source")), tag, now))
            entries.push_back(shelfItemJson(item));
    } else {
        // Files take the road of a drop: shelf-only references, no source, no group.
        if (arguments.option(QStringLiteral("source")) || arguments.option(QStringLiteral("group")))
            throw UsageError(QStringLiteral("--source and --group go with --refs"));
        QList<QUrl> urls;
        for (const QString &path : arguments.positional)
            urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        const FileRefStore refs(invocation.db, std::nullopt);
        for (const ShelfStore::Entry &entry : shelf.enqueueEntries(urls, refs, {}, now))
            entries.push_back(shelfEntryJson(entry));
    }
    printLine(QString::fromStdString(json{{"enqueued", entries}}.dump()));
    return 0;
}

// Passes the ids on in the order typed; this function does not compare them with the shelf's
// items.
int shelfReorder(const QStringList &args)
{
    // An empty shelf takes an empty order.
    const Invocation invocation =
        parseAndOpen(args, shelfSpec("usage: kitctl shelf reorder --db FILE ITEM_ID...", 0, -1));
    ShelfStore(invocation.db).reorder(invocation.arguments.positional);
    return shelfPrintEntries(invocation.db);
}

// Needs at least one id, so a bare `dequeue` is refused instead of being taken as a wish to empty
// the shelf.
int shelfDequeue(const QStringList &args)
{
    const Invocation invocation =
        parseAndOpen(args, shelfSpec("usage: kitctl shelf dequeue --db FILE ITEM_ID...", 1, -1));
    ShelfStore(invocation.db).dequeue(invocation.arguments.positional);
    return shelfPrintEntries(invocation.db);
}

// Takes no positionals, so ids typed after `clear` by mistake do not pass for a selection.
int shelfClear(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, shelfSpec("usage: kitctl shelf clear --db FILE", 0, 0));
    ShelfStore(invocation.db).clear();
    return shelfPrintEntries(invocation.db);
}

int shelfDestination(const QStringList &args)
{
    const Invocation invocation =
        parseAndOpen(args, shelfSpec("usage: kitctl shelf destination --db FILE ITEM_ID...", 1, -1));
    // Looks up all ids in one call. The hash has no useful order and lacks the items without a
    // destination, so the loop below follows the arguments instead.
    const QHash<QString, ShelfStore::PutBackDestination> found =
        ShelfStore(invocation.db).putBackDestinations(invocation.arguments.positional);
    json destinations = json::array();
    for (const QString &itemId : invocation.arguments.positional) {
        // Null unless the lookup found something. For ids A and B with only B found, the output
        // holds A with null and then B with its space; an id given twice is printed twice.
        json destination = nullptr;
        if (const auto it = found.constFind(itemId); it != found.cend()) {
            destination = {{"sessionId", it->sessionId.toStdString()},
                           {"name", it->name.toStdString()},
                           {"isArchived", it->isArchived},
                           {"isApplying", it->isApplying}};
        }
        destinations.push_back({{"itemId", itemId.toStdString()}, {"destination", destination}});
    }
    printLine(QString::fromStdString(json{{"destinations", destinations}}.dump()));
    return 0;
}

int shelfPutBack(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(
        args, shelfSpec("usage: kitctl shelf put-back --db FILE [--expect SPACE] ITEM_ID", 1, 1,
                        {QStringLiteral("expect")}));
    // first() is valid because the spec demands exactly one positional. Without --expect the store
    // receives nullopt, not an empty string.
    const ShelfStore::CanvasDropResult result = ShelfStore(invocation.db).putBackToSourceSession(
        invocation.arguments.positional.first(), invocation.arguments.option(QStringLiteral("expect")));
    json cards = json::array();
    for (const CardRecord &card : result.createdCards)
        cards.push_back(shelfCardJson(card));
    printLine(QString::fromStdString(
        json{{"item", shelfItemJson(result.sourceShelfItem)}, {"createdCards", cards}}.dump()));
    return 0;
}

int shelfDispatch(const QStringList &args)
{
    // Built on the first call and then kept. A new verb needs an entry here and a line in
    // kShelfUsage, which is written by hand.
    static const Subcommands subcommands = {
        {QStringLiteral("list"), shelfList},
        {QStringLiteral("enqueue"), shelfEnqueue},
        {QStringLiteral("reorder"), shelfReorder},
        {QStringLiteral("dequeue"), shelfDequeue},
        {QStringLiteral("clear"), shelfClear},
        {QStringLiteral("destination"), shelfDestination},
        {QStringLiteral("put-back"), shelfPutBack},
    };
    return dispatchSubcommand("shelf", kShelfUsage, subcommands, args);
}

// Constructed during static initialisation, which puts the group in place before main looks for a
// command.
const Registrar shelfCommand({"shelf", "the shelf: its items, order, put back, panel rows and placement, login item",
                              shelfDispatch});

} // namespace

} // namespace zelvo::kitctl
