// `kitctl import …`: files from other applications. Which paths would be copied, a drop turned into files, the
// copies of files at risk, and files placed onto a space as one commit.

#include "tools/kitctl/kitctl.h"

#include "kit/base/preferences.h"
#include "kit/database/database_queue.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/external_drop_input.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/external_import_location.h"
#include "kit/import/file_preservation_store.h"
#include "kit/import/ingest_placement.h"
#include "kit/base/json_nesting.h"

#include <QFile>
#include <QMimeData>
#include <QPointF>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Lists all verbs and goes to the dispatcher only. Each verb repeats its own line in its
// CommandSpec, so a changed option has to be edited in both places.
const char *const kImportUsage =
    "usage: kitctl import policy [--home DIR] PATH...\n"
    "       kitctl import drop [--dest DIR] < drop.json   ({\"uriList\":\"…\",\"png\":\"<base64>\",\"tiff\":\"<base64>\"})\n"
    "       kitctl import preserve list [--risk] --db FILE\n"
    "       kitctl import preserve save REF_ID [--dest DIR] --db FILE\n"
    "       kitctl import place --db FILE --space ID --at X,Y [--group NAME] PATH...\n";

std::string importText(const QString &text)
{
    return text.toStdString();
}

// Each collection starts as an explicit array or object, so an empty batch prints [] and {} where
// a default json value would print null.
json importBatchJson(const ExternalFileImport::Batch &batch)
{
    json urls = json::array();
    for (const QString &url : batch.urls)
        urls.push_back(importText(url));
    json directories = json::array();
    for (const QString &directory : batch.directories)
        directories.push_back(importText(directory));
    json origins = json::object();
    // Written as an object from key to value, so "origins" can be looked up by key instead of
    // searched.
    for (auto it = batch.origins.begin(); it != batch.origins.end(); ++it)
        origins[importText(it.key())] = importText(it.value());
    return {{"urls", urls}, {"directories", directories}, {"origins", origins}};
}

/// The import folder: `--dest`, else the one the preferences name.
QString importDestination(const ParsedArguments &arguments)
{
    // The given folder is taken as it stands, with no test that it exists. The preferences are
    // consulted only when the option is absent.
    if (const std::optional<QString> dest = arguments.option(QStringLiteral("dest")))
        return *dest;
    return ExternalImportLocation::directory(Preferences::standard());
}

int importPolicy(const QStringList &args)
{
    // At least one path is needed, and -1 sets no upper limit. DatabaseUse::None lets the command
    // go through parseAndOpen like its neighbours without naming a database.
    const CommandSpec spec{QStringLiteral("usage: kitctl import policy [--home DIR] PATH..."),
                           {QStringLiteral("home")}, {}, 1, -1, DatabaseUse::None};
    const Invocation invocation = parseAndOpen(args, spec);
    ExternalFileImportPolicy policy = ExternalFileImportPolicy::system();
    // Only the home folder is replaced. The temporary roots and the container setting are carried
    // over from the system policy, so the answers differ just where the home folder matters.
    if (const std::optional<QString> home = invocation.arguments.option(QStringLiteral("home")))
        policy = ExternalFileImportPolicy(policy.temporaryRoots, policy.includeSystemContainers, *home);
    json paths = json::array();
    // One entry for each argument, in the order given. A path named twice appears twice, which a
    // JSON object keyed by path could not show.
    for (const QString &path : invocation.arguments.positional)
        paths.push_back({{"path", importText(path)}, {"requiresCopy", policy.requiresCopy(path)}});
    printLine(json{{"paths", paths}}.dump());
    return 0;
}

int importDrop(const QStringList &args)
{
    const CommandSpec spec{QStringLiteral("usage: kitctl import drop [--dest DIR] < drop.json"),
                           {QStringLiteral("dest")}, {}, 0, 0, DatabaseUse::None};
    const Invocation invocation = parseAndOpen(args, spec);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // As in the other commands that read JSON, the depth is checked on the text before it is
    // parsed.
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("the drop: ") + jsonNestingRefusal());
    // Parsing without exceptions turns a syntax error into a discarded value, so broken text and a
    // non-object share the message below.
    const json drop = json::parse(input, nullptr, false);
    if (drop.is_discarded() || !drop.is_object())
        throw UsageError(QStringLiteral("the drop must be a JSON object"));
    // The JSON is rebuilt as the same kind of object a real drag and drop delivers, so the code
    // after this point takes the path it takes for a drop onto a window.
    QMimeData data;
    // Keys that are missing or hold something other than text are passed over, not refused. An
    // empty object is therefore valid input and simply leaves the drop without data.
    if (drop.contains("uriList") && drop["uriList"].is_string())
        data.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(drop["uriList"].get<std::string>()));
    for (const char *format : {"png", "tiff"}) {
        // The key becomes the end of the MIME type: "png" is stored as image/png. Bad base64
        // raises no error, because fromBase64 skips characters outside its alphabet.
        if (drop.contains(format) && drop[format].is_string())
            data.setData(QStringLiteral("image/") + QLatin1String(format),
                         QByteArray::fromBase64(QByteArray::fromStdString(drop[format].get<std::string>())));
    }
    // The same policy object answers whether something must be written and then does the work, so
    // the choice of folder below fits what materialize decides.
    const ExternalFileImportPolicy policy = ExternalFileImportPolicy::system();
    const ExternalDropInput dropped = ExternalDropInput::fromMimeData(data);
    // The import folder is resolved only when something must be written into it.
    const QString destination = dropped.needsPersistence(policy) ? importDestination(invocation.arguments)
                                                                 : ExternalImportLocation::defaultDirectory();
    printLine(importBatchJson(dropped.materialize(destination, policy)).dump());
    return 0;
}

// Picks the verb by hand, since list and save share only the policy. Each then parses what follows
// the verb with a spec of its own, which is why both pass args.mid(1).
int importPreserve(const QStringList &args)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("missing preserve subcommand: list or save"));
    const QString verb = args.first();
    const ExternalFileImportPolicy policy = ExternalFileImportPolicy::system();
    if (verb == QLatin1String("list")) {
        const CommandSpec spec{QStringLiteral("usage: kitctl import preserve list [--risk] --db FILE"),
                               {}, {QStringLiteral("risk")}, 0, 0, DatabaseUse::Existing};
        const Invocation invocation = parseAndOpen(args.mid(1), spec);
        json candidates = json::array();
        for (const FilePreservationStore::Candidate &candidate : FilePreservationStore(invocation.db).candidates(policy)) {
            // The flag narrows the list and changes nothing else. Without it, candidates that are
            // not at risk are listed too, and "isRisk" tells them apart.
            if (invocation.arguments.flag(QStringLiteral("risk")) && !candidate.isRisk)
                continue;
            candidates.push_back({{"refId", importText(candidate.id())},
                                  {"path", importText(candidate.reference.currentPath)},
                                  {"isRisk", candidate.isRisk},
                                  {"isReadable", candidate.isReadable}});
        }
        printLine(json{{"candidates", candidates}}.dump());
        return 0;
    }
    if (verb == QLatin1String("save")) {
        const CommandSpec spec{QStringLiteral("usage: kitctl import preserve save REF_ID [--dest DIR] --db FILE"),
                               {QStringLiteral("dest")}, {}, 1, 1, DatabaseUse::Existing};
        const Invocation invocation = parseAndOpen(args.mid(1), spec);
        const QString &refId = invocation.arguments.positional.first();
        const FilePreservationStore store(invocation.db);
        // The id is looked up among the candidates and not directly in the references, so only a
        // file that the list verb could show can be saved. Being at risk is not required: the flag
        // is not looked at here.
        for (const FilePreservationStore::Candidate &candidate : store.candidates(policy)) {
            if (candidate.id() != refId)
                continue;
            // The destination is worked out only after the id has matched, so an unknown id never
            // leads to reading the preferences.
            const QString copy =
                store.preserve(candidate.reference, importDestination(invocation.arguments), policy);
            printLine(json{{"refId", importText(refId)}, {"copy", importText(copy)}}.dump());
            return 0;
        }
        // Reached only when no candidate matched. As a usage error it ends with status 2, unlike a
        // copy that fails for other reasons.
        throw UsageError(QStringLiteral("no file in use has the reference %1").arg(refId));
    }
    throw UsageError(QStringLiteral("unknown preserve subcommand: %1").arg(verb));
}

int importPlace(const QStringList &args)
{
    const char *usage = "usage: kitctl import place --db FILE --space ID --at X,Y [--group NAME] PATH...";
    const CommandSpec spec{QString::fromLatin1(usage),
                           {QStringLiteral("space"), QStringLiteral("at"), QStringLiteral("group")}, {}, 1, -1,
                           DatabaseUse::Existing};
    const Invocation invocation = parseAndOpen(args, spec);
    // The parser treats these two as optional. That they are required is enforced below, together
    // with the form of the coordinates.
    const std::optional<QString> space = invocation.arguments.option(QStringLiteral("space"));
    const std::optional<QString> at = invocation.arguments.option(QStringLiteral("at"));
    // Splits "120,-40.5" into 120 and -40.5. The comma separates the two numbers, so the decimal
    // sign has to be a point.
    const QStringList coordinates = at ? at->split(u',') : QStringList();
    // Both flags start false and are set only when there are exactly two parts. "120" and "1,2,3"
    // therefore fail the check below just as "a,b" does, with no test of the count there.
    bool xOk = false, yOk = false;
    const double x = coordinates.size() == 2 ? coordinates[0].toDouble(&xOk) : 0;
    const double y = coordinates.size() == 2 ? coordinates[1].toDouble(&yOk) : 0;
    if (!space || !xOk || !yOk || !std::isfinite(x) || !std::isfinite(y))
        throw UsageError(QString::fromLatin1(usage));
    // The files become references of the space where they lie; a missing one fails before anything is written.
    const FileRefStore store(invocation.db, *space);
    // Staging is a step of its own before the commit, and the records are handed over as one list.
    // If it throws, commit is never called, so one bad path stops the placing of all the others.
    const std::vector<FileRefRecord> staged =
        store.stageRecords(invocation.arguments.positional, FileRefStore::ImportScope::FilesOnly, {});
    // The group name is passed on as an optional: without --group it stays empty, which differs
    // from a group whose name is empty text.
    const IngestPlacement::Result result = IngestPlacement::commit(
        invocation.db, *space, staged, QPointF(x, y), invocation.arguments.option(QStringLiteral("group")));
    // Stays null when the result has no group, so "group" is present in the output either way. A
    // reader should test the value and not the key.
    json group = nullptr;
    if (result.group) {
        group = {{"id", importText(result.group->id)}, {"name", importText(result.group->name)},
                 {"x", result.group->x},           {"y", result.group->y},
                 {"w", result.group->w},           {"h", result.group->h},
                 {"zOrder", result.group->zOrder}, {"collapsed", result.group->collapsed}};
    }
    json refIds = json::array();
    for (const QString &id : result.refIds)
        refIds.push_back(importText(id));
    json cardIds = json::array();
    for (const QString &id : result.cardIds)
        cardIds.push_back(importText(id));
    printLine(json{{"refIds", refIds}, {"cardIds", cardIds}, {"group", group}}.dump());
    return 0;
}

int importDispatch(const QStringList &args)
{
    // Built on the first call and reused. The handlers return 0 on success and report trouble by
    // throwing, so turning errors into statuses is left to the caller.
    static const Subcommands subcommands = {
        {QStringLiteral("policy"), importPolicy},
        {QStringLiteral("drop"), importDrop},
        {QStringLiteral("preserve"), importPreserve},
        {QStringLiteral("place"), importPlace},
    };
    return dispatchSubcommand("import", kImportUsage, subcommands, args);
}

// Its construction is its whole purpose: it connects "import" and the help text with
// importDispatch, and no other code here refers to it.
const Registrar importCommand({"import",
                               "files from other applications: copy or reference, drops, copies of files at risk",
                               importDispatch});

} // namespace

} // namespace zelvo::kitctl
