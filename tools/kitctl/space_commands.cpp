// `kitctl space …`: the space list of a database file, through the session store.

#include "tools/kitctl/kitctl.h"

#include "kit/base/clock.h"
#include "kit/database/app_dock_pinned_application.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/database/stored_date.h"
#include "kit/import/cross_space_transfer_store.h"
#include "kit/store/session_store.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Runs the `kitctl space` subcommands on a database file, each printing one JSON line. A
// subcommand parses its arguments, opens the database, makes its call on SessionStore or
// CrossSpaceTransferStore and prints what came of it. Those that rename, archive or reactivate a
// space read it back afterwards, so the output shows the stored record and not the arguments.
// Deleting, moving and transferring print small results of their own. The from-folder line of this
// usage text belongs to a subcommand registered in space_from_folder.cpp, so it is not in the
// table of dispatchSpace.
const char *const kSpaceUsage =
    "usage: kitctl space <subcommand> --db FILE ...\n\n"
    "subcommands:\n"
    "  create --db FILE --name NAME [--source PATH]...   creates an active space\n"
    "  list --db FILE                                     every space in list order\n"
    "  rename --db FILE ID NAME                           renames a space\n"
    "  archive --db FILE ID                               archives a space\n"
    "  reactivate --db FILE ID                            makes an archived space active\n"
    "  delete --db FILE ID                                deletes an archived space\n"
    "  move --db FILE ID (--before|--after) TARGET        moves a space in the list\n"
    "  from-folder --db FILE [--cards] DIR                a new space with a card per visible file of DIR\n"
    "                                                     (its card count, or with --cards every card)\n"
    "  transfer --db FILE --from A --to B (--cards ID... | --group ID) --mode copy|move\n"
    "                                                     copies or moves cards or a group into another space\n";

/// The command line of a space subcommand: `--db FILE` (created when missing by the commands that make a space).
CommandSpec spaceSpec(const char *usage, qsizetype positional, QStringList valueOptions = {},
                      DatabaseUse database = DatabaseUse::Existing)
{
    // The same number serves as the lower and upper bound, so a subcommand gets exactly the
    // positional arguments it names and may index them without a check of its own. The empty list
    // means that none of these commands takes a flag.
    return CommandSpec{QString::fromLatin1(usage), std::move(valueOptions), {}, positional, positional, database};
}

QDateTime now()
{
    return Clock::system()->now();
}

// Null stands for no value, so the key stays in the output and readers find the same set of keys
// in every record. An empty string is kept as an empty string.
json optionalSpaceText(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// The one form in which spaces are printed, shared by the list and by the commands that answer
// with a single space. A change here changes the output of all of them.
json sessionJson(const SessionRecord &record)
{
    json sourcePaths = json::array();
    for (const QString &path : record.sourcePaths)
        sourcePaths.push_back(path.toStdString());
    json fileTypes = json::object();
    for (auto it = record.sourceFileTypes.constBegin(); it != record.sourceFileTypes.constEnd(); ++it) {
        json types = json::array();
        // Walking the full list of types, rather than the stored ones, gives each array a fixed
        // order however the record keeps them.
        for (FileType type : allFileTypes()) {
            if (it.value().contains(type))
                types.push_back(fileTypeRawValue(type).toStdString());
        }
        fileTypes[it.key().toStdString()] = std::move(types);
    }
    json pinned = json::array();
    for (const AppDockPinnedApplication &application : record.pinnedApplications)
        pinned.push_back(application.toJson());
    // This JSON type keeps its keys sorted, so the output is in alphabetical order and not in the
    // order written here: "archivedAt" comes first. Optional fields appear as null.
    return json{
        {"id", record.id.toStdString()},
        {"name", record.name.toStdString()},
        {"status", sessionStatusRawValue(record.status).toStdString()},
        {"sourcePaths", sourcePaths},
        {"sourceFileTypes", fileTypes},
        {"canvasViewport", optionalSpaceText(record.canvasViewport)},
        {"createdAt", formatStoredDate(record.createdAt).toStdString()},
        {"archivedAt", record.archivedAt ? json(formatStoredDate(*record.archivedAt).toStdString()) : json(nullptr)},
        {"description", optionalSpaceText(record.spaceDescription)},
        {"color", optionalSpaceText(record.color)},
        {"baseDir", optionalSpaceText(record.baseDir)},
        {"pinnedApplications", pinned},
    };
}

// Returns the exit code as well, so a command can end with this call.
int printSession(const SessionRecord &record)
{
    printLine(sessionJson(record).dump());
    return 0;
}

// Parses and opens in two steps, unlike the other commands, because the check for the name has to
// come between them.
int create(const QStringList &args)
{
    const ParsedArguments arguments
        = parseArguments(args, spaceSpec("usage: kitctl space create --db FILE --name NAME [--source PATH]...", 0,
                                         {QStringLiteral("name"), QStringLiteral("source")},
                                         DatabaseUse::CreateIfMissing));
    const std::optional<QString> name = arguments.option(QStringLiteral("name"));
    if (!name)
        throw UsageError(QStringLiteral("missing --name NAME"));
    // Opened only once the command line is whole, so that a malformed one creates no file.
    SessionStore store(openDatabase(arguments.database, DatabaseUse::CreateIfMissing));
    // The option may be repeated, and all its values go to the one new space: "--source a --source
    // b" passes both paths.
    return printSession(store.createSession(*name, arguments.values(QStringLiteral("source")), now()));
}

int listSpaces(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, spaceSpec("usage: kitctl space list --db FILE", 0));
    SessionStore store(invocation.db);
    // Starting from an array makes a database without spaces print [] and not null.
    json sessions = json::array();
    for (const SessionRecord &record : store.listSessions())
        sessions.push_back(sessionJson(record));
    printLine(sessions.dump());
    return 0;
}

// Inside this namespace the name hides the C library's rename, which <cstdio> declares.
int rename(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, spaceSpec("usage: kitctl space rename --db FILE ID NAME", 2));
    const ParsedArguments &arguments = invocation.arguments;
    SessionStore store(invocation.db);
    const QString &id = arguments.positional.at(0);
    store.setName(id, arguments.positional.at(1));
    // Reads the space again after the write, so what is printed is the name as stored.
    return printSession(store.session(id));
}

int archive(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, spaceSpec("usage: kitctl space archive --db FILE ID", 1));
    const ParsedArguments &arguments = invocation.arguments;
    SessionStore store(invocation.db);
    const QString &id = arguments.positional.at(0);
    // The time is taken here and passed in, so the store does not have to read the clock for it.
    store.archive(id, now());
    return printSession(store.session(id));
}

int reactivate(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, spaceSpec("usage: kitctl space reactivate --db FILE ID", 1));
    const ParsedArguments &arguments = invocation.arguments;
    SessionStore store(invocation.db);
    const QString &id = arguments.positional.at(0);
    store.reactivate(id, now());
    // As with archiving, the answer is the record read after the change.
    return printSession(store.session(id));
}

// There is no record left to print afterwards, so the id is echoed instead. The line is reached
// only when deleteSession returns without throwing; whether the space may be deleted is left to
// that call.
int removeSpace(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, spaceSpec("usage: kitctl space delete --db FILE ID", 1));
    const ParsedArguments &arguments = invocation.arguments;
    SessionStore store(invocation.db);
    const QString &id = arguments.positional.at(0);
    store.deleteSession(id);
    printLine(json{{"deleted", id.toStdString()}}.dump());
    return 0;
}

// Both directions are options that carry the target's id, so the only positional argument is the
// space to be moved.
int move(const QStringList &args)
{
    const char *usage = "usage: kitctl space move --db FILE ID (--before|--after) TARGET";
    const Invocation invocation
        = parseAndOpen(args, spaceSpec(usage, 1, {QStringLiteral("before"), QStringLiteral("after")}));
    const ParsedArguments &arguments = invocation.arguments;
    const std::optional<QString> before = arguments.option(QStringLiteral("before"));
    const std::optional<QString> after = arguments.option(QStringLiteral("after"));
    // Equal means both or neither was given, and either case is refused. Past this line exactly
    // one of them holds a value, which the dereference of the other branch below depends on.
    if (bool(before) == bool(after))
        throw UsageError(QString::fromLatin1(usage));
    SessionStore store(invocation.db);
    // For example, "A --before B" passes A, B and Before, and "A --after B" passes A, B and After.
    const bool moved = store.moveSession(arguments.positional.at(0), before ? *before : *after,
                                         before ? SessionStore::ListPlacement::Before
                                                : SessionStore::ListPlacement::After);
    // The store's answer is reported in the output only; the exit code is 0 for true and false
    // alike.
    printLine(json{{"moved", moved}}.dump());
    return 0;
}

// An absent group or slot is printed as null, so a card outside any group still has its "groupId"
// key.
json transferredCardJson(const CardRecord &card)
{
    return json{{"id", card.id.toStdString()},
                {"fileRefId", card.fileRefId.toStdString()},
                {"groupId", optionalSpaceText(card.groupId)},
                {"x", card.x},
                {"y", card.y},
                {"zOrder", card.zOrder},
                {"slot", optionalSpaceText(card.slot)},
                {"slotOrder", card.slotOrder}};
}

// A null "parentId" marks a group without a parent.
json transferredGroupJson(const GroupRecord &group)
{
    return json{{"id", group.id.toStdString()}, {"name", group.name.toStdString()},
                {"parentId", optionalSpaceText(group.parentId)}, {"x", group.x}, {"y", group.y}, {"w", group.w},
                {"h", group.h}, {"zOrder", group.zOrder}};
}

// The iteration order of a QSet is unspecified and can differ between runs. Sorting makes the
// output repeatable, so that two runs can be compared as text.
json sortedIdsJson(const QSet<QString> &ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    json list = json::array();
    for (const QString &id : sorted)
        list.push_back(id.toStdString());
    return list;
}

// Picks what to transfer from either a list of cards or one group, runs the transfer and prints
// what was created, removed and skipped.
int transfer(const QStringList &args)
{
    const char *usage =
        "usage: kitctl space transfer --db FILE --from A --to B (--cards ID... | --group ID) --mode copy|move";
    CommandSpec spec = spaceSpec(usage, 0,
                                 {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("cards"),
                                  QStringLiteral("group"), QStringLiteral("mode")});
    // Naming the option here as well lets one occurrence take several values, as in "--cards a b".
    spec.listOptions = {QStringLiteral("cards")};
    const Invocation invocation = parseAndOpen(args, spec);
    const ParsedArguments &arguments = invocation.arguments;
    const std::optional<QString> from = arguments.option(QStringLiteral("from"));
    const std::optional<QString> to = arguments.option(QStringLiteral("to"));
    const std::optional<QString> mode = arguments.option(QStringLiteral("mode"));
    // The options are searched directly because every value of the option is needed, and because
    // its presence decides which kind of target is built.
    const auto cards = arguments.options.find(QStringLiteral("cards"));
    const bool hasCards = cards != arguments.options.end();
    const std::optional<QString> group = arguments.option(QStringLiteral("group"));
    // Having both or neither of the cards and the group is refused, by the same comparison of two
    // truth values as in move. The mode must match exactly, in lower case. The dereferences below
    // rely on this line.
    if (!from || !to || !mode || hasCards == bool(group) || (*mode != u"copy" && *mode != u"move"))
        throw UsageError(QString::fromLatin1(usage));
    CrossSpaceTransferTarget target;
    if (hasCards) {
        // "--cards a b", "--cards a --cards b" or "--cards a,b".
        QSet<QString> ids;
        for (const QString &value : cards->second) {
            // Empty parts are dropped, so "a,,b" gives a and b. The set merges repeated ids:
            // "--cards a,b --cards b" selects two cards.
            for (const QString &id : value.split(u',', Qt::SkipEmptyParts))
                ids.insert(id);
        }
        target.target = CrossSpaceTransferTarget::Cards{ids};
    } else {
        // Without cards the check above guarantees a group, so the dereference holds.
        target.target = CrossSpaceTransferTarget::Group{*group};
    }
    // The mode has already been limited to two words, so whatever is not "move" is "copy" here.
    // The source comes before the destination; both are plain strings, so the compiler would not
    // notice them swapped.
    const CrossSpaceTransfer result = CrossSpaceTransferStore(invocation.db).transfer(
        target, *mode == u"move" ? CrossSpaceTransferMode::Move : CrossSpaceTransferMode::Copy, *from, *to);
    // Created groups and cards are printed with their positions, since their ids and places are
    // new to the caller. For removed ones the id is enough.
    json createdGroups = json::array();
    for (const GroupRecord &created : result.createdGroups)
        createdGroups.push_back(transferredGroupJson(created));
    json createdCards = json::array();
    for (const CardRecord &created : result.createdCards)
        createdCards.push_back(transferredCardJson(created));
    json removedCards = json::array();
    for (const CardRecord &removed : result.removedSourceCards)
        removedCards.push_back(removed.id.toStdString());
    json removedGroups = json::array();
    for (const GroupRecord &removed : result.removedSourceGroups)
        removedGroups.push_back(removed.id.toStdString());
    // The arrays are present even when empty, and "removedRootParentId" is null when there is
    // none. The two id sets go through sortedIdsJson to keep their order stable.
    printLine(json{{"destination", result.destinationSessionId.toStdString()},
                   {"createdGroups", createdGroups},
                   {"createdCards", createdCards},
                   {"removedSourceCards", removedCards},
                   {"removedSourceGroups", removedGroups},
                   {"removedRootParentId", optionalSpaceText(result.removedRootParentId)},
                   {"sourceGroupIds", sortedIdsJson(result.sourceGroupIds)},
                   {"skippedFileRefIds", sortedIdsJson(result.skippedFileRefIds)},
                   {"isNoOp", result.isNoOp()}}
                  .dump());
    return 0;
}

// The keys are the words typed on the command line. They differ from the function names where
// those would be a keyword or too general, as with "delete" and removeSpace.
int dispatchSpace(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("create"), create},         {QStringLiteral("list"), listSpaces},
        {QStringLiteral("rename"), rename},         {QStringLiteral("archive"), archive},
        {QStringLiteral("reactivate"), reactivate}, {QStringLiteral("delete"), removeSpace},
        {QStringLiteral("move"), move},             {QStringLiteral("transfer"), transfer},
    };
    return dispatchSubcommand("space", kSpaceUsage, subcommands, args);
}

// Constructed during static initialization, like the registrar of from-folder, which adds its
// subcommand under the same "space" name. The order of such objects across source files is not
// fixed by the language, so neither may count on the other having run first.
const Registrar spaceCommand({"space",
                              "creates, lists, renames, archives, reactivates, deletes and moves spaces, and transfers "
                              "cards between them",
                              dispatchSpace});

} // namespace

} // namespace zelvo::kitctl
