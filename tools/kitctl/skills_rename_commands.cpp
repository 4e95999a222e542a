// `kitctl rename template|smart|resolve` and `kitctl skills rename-line|rename-parse`: the rename skills without a
// window, JSON in and out. Items are
// {"fileRefId","currentName","type"?,"mtime"?,"topic"?,"purpose"?,"summary"?,"baseName"?,"ext"?}, given as an array
// or as {"items":[…]}; the base name and extension follow from the current name when left out.

#include "tools/kitctl/skills_rename_commands.h"

#include "tools/kitctl/database_access.h"
#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/json_nesting.h"
#include "kit/base/task_wait.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/session_record.h"
#include "kit/planner/plan_builder.h"
#include "kit/skills/rename_resolver.h"
#include "kit/skills/smart_rename_skill.h"
#include "kit/skills/template_rename_skill.h"
#include "kit/store/session_store.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

// Runs the rename skills on JSON from standard input and prints one JSON line per run. Each verb
// checks its options, reads the whole input through renameCliInput, turns it into RenameItem or
// RenameEntry values, calls the skill and hands the result to renameCliPrint. Bad options and
// malformed input leave as a UsageError before the skill is called, while a failure of the model
// provider is printed as JSON. Only the resolve verb takes a database, and it is opened after the
// input has been read in full.
const char *const kSkillsRenameUsage =
    "       kitctl skills rename-line < items\n"
    "       kitctl skills rename-parse < {\"reply\",\"items\"}\n";

namespace {

using nlohmann::json;

// renameSmart copies this list and appends its own two options, so the shared list stays as it is.
const QStringList kRenameCliProviderOptions = {QStringLiteral("base-url"), QStringLiteral("model"),
                                               QStringLiteral("key-env"), QStringLiteral("profile"),
                                               QStringLiteral("timeout-ms")};

// toStdString gives UTF-8, which nlohmann's dump needs: it throws on strings that are not valid
// UTF-8.
std::string renameCliUtf8(const QString &text)
{
    return text.toStdString();
}

json renameCliInput()
{
    // Stream buffer iterators read the bytes as they are, whitespace included, up to the end of
    // the input. The command therefore waits until the writer closes its end.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The nesting is checked on the raw text, before a JSON value is built from it.
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("standard input: ") + jsonNestingRefusal());
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw. Empty
    // input ends the same way and is refused below.
    const json parsed = json::parse(input, nullptr, false);
    if (parsed.is_discarded())
        throw UsageError(QStringLiteral("standard input is not JSON"));
    return parsed;
}

// An absent key and a null both count as no value, and an empty string is a value. Another type,
// such as a number, is refused rather than converted.
std::optional<QString> renameCliOptionalText(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw UsageError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Null is reported as missing, just like an absent key. An empty string passes.
QString renameCliText(const json &object, const char *key)
{
    const std::optional<QString> text = renameCliOptionalText(object, key);
    if (!text)
        throw UsageError(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    return *text;
}

// Starts from what the current name implies and then lays the given fields over it, so the
// overrides have to come after RenameItem::named.
RenameItem renameCliItem(const json &object)
{
    if (!object.is_object())
        throw UsageError(QStringLiteral("an item is a JSON object"));
    const QString currentName = renameCliText(object, "currentName");
    FileType type = inferFileType(currentName);
    // The type inferred from the name stands unless "type" holds a string. An unknown type is an
    // error and does not fall back to the inferred one.
    if (const std::optional<QString> raw = renameCliOptionalText(object, "type")) {
        const std::optional<FileType> parsed = fileTypeFromRawValue(*raw);
        if (!parsed)
            throw UsageError(QStringLiteral("unknown file type: %1").arg(*raw));
        type = *parsed;
    }
    RenameItem item = RenameItem::named(renameCliText(object, "fileRefId"), currentName, type);
    if (const std::optional<QString> baseName = renameCliOptionalText(object, "baseName"))
        item.baseName = *baseName;
    // The test is for the key, not for a value, because null means something here. "ext": null
    // clears the extension taken from the current name, while leaving the key out keeps it.
    if (object.contains("ext"))
        item.ext = renameCliOptionalText(object, "ext");
    if (object.contains("mtime") && !object.at("mtime").is_null()) {
        // A number written with a fraction or an exponent is parsed as floating point and refused,
        // even when its value is whole: 1700000000000000000 passes, 1.7e18 does not.
        if (!object.at("mtime").is_number_integer())
            throw UsageError(QStringLiteral("\"mtime\" is nanoseconds since 1970, an integer"));
        item.mtime = object.at("mtime").get<qint64>();
    }
    item.topic = renameCliOptionalText(object, "topic");
    item.purpose = renameCliOptionalText(object, "purpose");
    item.summary = renameCliOptionalText(object, "summary");
    return item;
}

// Keeps the order of the input, which renameTemplate relies on for its index. One bad item refuses
// the whole list, and an empty array gives an empty list.
QList<RenameItem> renameCliItems(const json &input)
{
    // An object without "items" falls through as itself and is refused by the array check. Both
    // branches are const lvalues, so the reference points into the input and nothing is copied; it
    // must not outlive the input.
    const json &list = input.is_object() && input.contains("items") ? input.at("items") : input;
    if (!list.is_array())
        throw UsageError(QStringLiteral("items are a JSON array, or {\"items\":[…]}"));
    QList<RenameItem> items;
    for (const json &item : list)
        items.append(renameCliItem(item));
    return items;
}

// Leaving the option out means zh-Hans. A value that is given but unknown is refused rather than
// replaced by that default.
CanonicalLanguage renameCliAnchor(const ParsedArguments &arguments)
{
    const QString raw = arguments.option(QStringLiteral("anchor")).value_or(QStringLiteral("zh-Hans"));
    const std::optional<CanonicalLanguage> anchor = canonicalLanguageFromRawValue(raw);
    if (!anchor)
        throw UsageError(QStringLiteral("unknown anchor: %1 (zh-Hans or en)").arg(raw));
    return *anchor;
}

// The verbs here take options only: the empty list means no flags, and the two zeros allow no
// positional arguments. The database is off unless a verb asks for it, as renameResolve does.
ParsedArguments renameCliParse(const QStringList &args, const char *usage, QStringList options = {},
                               DatabaseUse database = DatabaseUse::None)
{
    return parseArguments(args, {QString::fromUtf8(usage), options, {}, 0, 0, database});
}

// The ordered JSON type prints keys in the order they were added, so the order in which callers
// build a result is the order in the output. Without an indent argument, dump puts everything on
// one line.
void renameCliPrint(const nlohmann::ordered_json &result)
{
    printLine(QString::fromStdString(result.dump()));
}

// The name and the collision mark exist only for a name that will land. Whatever else the variant
// holds is printed as skipped, with no further detail.
nlohmann::ordered_json renameCliResolvedJson(const RenameResolver::Resolved &resolved)
{
    if (const auto *land = std::get_if<RenameResolver::WillLand>(&resolved)) {
        return {{"outcome", "willLand"},
                {"finalName", renameCliUtf8(land->finalName)},
                {"avoidedCollision", land->avoidedCollision}};
    }
    return {{"outcome", "skipped"}};
}

// An object is read as a whole proposal and an array as bare entries. The decoder's error becomes
// a UsageError, so both forms fail in the same way for the caller.
QList<RenameProposal::RenameEntry> renameCliEntries(const json &input)
{
    if (input.is_object()) {
        try {
            return RenameProposal::fromJson(input).entries;
        } catch (const JsonDecodingError &error) {
            throw UsageError(QStringLiteral("standard input: %1").arg(error.description()));
        }
    }
    if (!input.is_array())
        throw UsageError(QStringLiteral("standard input is a proposal or an array of entries"));
    QList<RenameProposal::RenameEntry> entries;
    for (const json &entry : input) {
        if (!entry.is_object())
            throw UsageError(QStringLiteral("an entry is a JSON object"));
        // All three fields are required in the array form, and a null counts as missing.
        entries.append({renameCliText(entry, "fileRefId"), renameCliText(entry, "oldName"),
                        renameCliText(entry, "newName")});
    }
    return entries;
}

} // namespace

// Prints the proposal with a "previews" array added to it. The template is checked before standard
// input is read, so a command line without it fails at once instead of waiting for input.
int renameTemplate(const QStringList &args)
{
    const ParsedArguments arguments =
        renameCliParse(args, "usage: kitctl rename template --template T [--anchor A] < items.json",
                       {QStringLiteral("template"), QStringLiteral("anchor")});
    const std::optional<QString> templateText = arguments.option(QStringLiteral("template"));
    if (!templateText)
        throw UsageError(QStringLiteral("--template is required"));
    const CanonicalLanguage anchor = renameCliAnchor(arguments);
    const QList<RenameItem> items = renameCliItems(renameCliInput());
    nlohmann::ordered_json result = TemplateRenameSkill::proposal(*templateText, items, anchor).toJson();
    nlohmann::ordered_json previews = nlohmann::ordered_json::array();
    for (qsizetype index = 0; index < items.size(); ++index) {
        // The index is the item's place in the input, so reordering the items can change a name
        // that depends on its position.
        const std::optional<QString> name = TemplateRenameSkill::previewName(*templateText, items[index], index, anchor);
        // An item without a preview gets a null name and keeps its place, so previews match the
        // input one to one. Both branches are spelled out as JSON because the conditional needs a
        // common type.
        previews.push_back({{"fileRefId", renameCliUtf8(items[index].fileRefId)},
                            {"name", name ? nlohmann::ordered_json(renameCliUtf8(*name)) : nlohmann::ordered_json()}});
    }
    result["previews"] = std::move(previews);
    renameCliPrint(result);
    return kExitSuccess;
}

int renameSmart(const QStringList &args)
{
    QStringList options = kRenameCliProviderOptions;
    options << QStringLiteral("anchor") << QStringLiteral("space-name");
    const ParsedArguments arguments = renameCliParse(
        args, "usage: kitctl rename smart [PROVIDER] [--anchor A] [--space-name S] < items.json", options);
    RenameContext context;
    context.spaceName = arguments.option(QStringLiteral("space-name")).value_or(QString());
    context.languageAnchor = renameCliAnchor(arguments);
    context.items = renameCliItems(renameCliInput());
    context.provider = providerFromOptions(arguments, QString());
    nlohmann::ordered_json result;
    // Only the provider's own error is caught; other exceptions go on to the caller. The exit code
    // is success in both cases, so a script has to look for the "error" key to tell a failure from
    // a proposal.
    try {
        result = waitForTask(SmartRenameSkill::rename(context)).toJson();
    } catch (const ModelProviderError &error) {
        result = {{"error",
                   {{"case", renameCliUtf8(ModelProviderError::caseName(error.errorCase()))},
                    {"detail", renameCliUtf8(error.detail())},
                    {"description", std::string(error.what())}}}};
    }
    renameCliPrint(result);
    return kExitSuccess;
}

int skillsRenameLine(const QStringList &args)
{
    // The parsed result is not needed; the call is there to refuse arguments this verb does not
    // take.
    renameCliParse(args, "usage: kitctl skills rename-line < items.json");
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const RenameItem &item : renameCliItems(renameCliInput()))
        lines.push_back(renameCliUtf8(SmartRenameSkill::line(item)));
    renameCliPrint(lines);
    return kExitSuccess;
}

int skillsRenameParse(const QStringList &args)
{
    renameCliParse(args, "usage: kitctl skills rename-parse < {\"reply\",\"items\"}");
    const json input = renameCliInput();
    if (!input.is_object())
        throw UsageError(QStringLiteral("standard input is {\"reply\",\"items\"}"));
    // Leaving out "items" stands for an empty list, while "reply" is required. A reply that yields
    // no proposal is printed as null, with a success exit code.
    const std::optional<RenameProposal> proposal =
        SmartRenameSkill::parse(renameCliText(input, "reply"), renameCliItems(input.value("items", json::array())));
    renameCliPrint(proposal ? proposal->toJson() : nlohmann::ordered_json());
    return kExitSuccess;
}

int renameResolve(const QStringList &args)
{
    const ParsedArguments arguments =
        renameCliParse(args, "usage: kitctl rename resolve --db F --space ID < proposal.json",
                       {QStringLiteral("space")}, DatabaseUse::Existing);
    const std::optional<QString> space = arguments.option(QStringLiteral("space"));
    if (!space)
        throw UsageError(QStringLiteral("--space is required"));
    // The entries are read before the database is opened, so malformed input never reaches it.
    const QList<RenameProposal::RenameEntry> entries = renameCliEntries(renameCliInput());
    SessionStore store(openDatabase(arguments.database, DatabaseUse::Existing));
    store.session(*space); // an unknown space is refused rather than resolved against no files
    // Names are resolved against the files of the space's cards and the live file system. The
    // resulting draft is only printed here, not carried out.
    const RenameResolver::Resolution resolution =
        RenameResolver::resolve(entries, store.refsForCards(*space), PlanBuilder::FSProbe::live());

    nlohmann::ordered_json display = nlohmann::ordered_json::object();
    // Walking the entries rather than the display map gives the output the order of the input. An
    // id that comes twice is printed once, at its first place: a, b, a gives the keys a, b.
    for (const RenameProposal::RenameEntry &entry : entries) {
        const std::string key = renameCliUtf8(entry.fileRefId);
        if (!display.contains(key))
            display[key] = renameCliResolvedJson(resolution.display.value(entry.fileRefId));
    }
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const PlanBuilder::DraftItem &item : resolution.draft.items) {
        nlohmann::ordered_json object = {{"fileRefId", renameCliUtf8(item.fileRefId)},
                                         {"op", renameCliUtf8(planItemOpRawValue(item.op))},
                                         {"fromPath", renameCliUtf8(item.fromPath)},
                                         {"toPath", renameCliUtf8(item.toPath)}};
        nlohmann::ordered_json issues = nlohmann::ordered_json::array();
        for (const PlanBuilder::Issue &issue : item.issues) {
            // Other kinds of issue are left out of the output. The item still gets its "issues"
            // array, which may then be empty, so readers can count on the key.
            if (issue.kind == PlanBuilder::Issue::Kind::RenamedToAvoidCollision)
                issues.push_back({{"kind", "renamedToAvoidCollision"}, {"original", renameCliUtf8(issue.original)}});
        }
        object["issues"] = std::move(issues);
        items.push_back(std::move(object));
    }
    nlohmann::ordered_json dropped = nlohmann::ordered_json::array();
    for (const QString &id : resolution.draft.droppedRefIds)
        dropped.push_back(renameCliUtf8(id));
    renameCliPrint({{"display", std::move(display)}, {"items", std::move(items)}, {"dropped", std::move(dropped)}});
    return kExitSuccess;
}

namespace {

// The table is built on the first call. A new verb needs an entry here and a line in the usage
// text below, since neither is derived from the other.
int dispatchRename(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("template"), renameTemplate},
        {QStringLiteral("smart"), renameSmart},
        {QStringLiteral("resolve"), renameResolve},
    };
    static const char *const usage =
        "usage: kitctl rename template --template T [--anchor A] < items\n"
        "       kitctl rename smart [PROVIDER] [--anchor A] [--space-name S] < items\n"
        "       kitctl rename resolve --db F --space ID < proposal or [entry]\n";
    return dispatchSubcommand("rename", usage, subcommands, args);
}

// Constructed during static initialization, so the command is handed over before main runs and no
// central list in this code names it.
const Registrar renameCommandRegistrar({"rename", "renaming files: by template, by the text model, and where names land",
                                        dispatchRename});

} // namespace

} // namespace zelvo::kitctl
