/*
 * Turns the JSON text of a tool run into typed input. The text first passes through the strict
 * reader, then toolRunInput splits the document into its three parts and hands each to a reader
 * for its shape. The readers nest as the document does and pass down the path of the value in
 * hand, so a refusal can name the exact spot. They check the JSON kind before converting and throw
 * at the first mismatch, so a caller gets a complete input or none. They keep no state between
 * calls.
 */
#include "tools/kitctl/tool_run_input.h"

#include "tools/kitctl/command_line.h"

#include "kit/agent/json_value.h"
#include "kit/agent/strict_json_reader.h"
#include "kit/database/file_type.h"

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Callers rely on this not returning: several dereference an optional right after the check that
// calls it. An empty path stands for the document itself. Both texts go in through one arg() call,
// which fills the places in a single pass, so a key that happens to contain "%2" is shown as
// written.
[[noreturn]] void toolInputRefuse(const QString &path, const QString &what)
{
    throw UsageError(QStringLiteral("standard input: %1: %2").arg(path.isEmpty() ? QStringLiteral("(document)") : path,
                                                                  what));
}

// At the top level the key stands alone, without a leading dot: "" and "ids" give "ids", while
// "context" and "slots" give "context.slots". Dots inside a key are not escaped, so the path is
// for reading, not for splitting again.
QString toolInputChild(const QString &path, const std::string &key)
{
    const QString name = QString::fromStdString(key);
    return path.isEmpty() ? name : path + u'.' + name;
}

// Returns the value it was given, so the reference lives only as long as the caller's document.
// Only unknown keys are refused here; whether a required key is present is left to the caller.
const json &toolInputObject(const json &value, const QString &path,
                            std::initializer_list<const char *> known)
{
    if (!value.is_object())
        toolInputRefuse(path, QStringLiteral("expected an object"));
    // Refusing an unknown key keeps a misspelt optional member from being dropped without notice:
    // "blockName" in the context fails as "context.blockName: unknown key".
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool isKnown = false;
        for (const char *key : known)
            isKnown = isKnown || it.key() == key;
        if (!isKnown)
            toolInputRefuse(toolInputChild(path, it.key()), QStringLiteral("unknown key"));
    }
    return value;
}

QString toolInputString(const json &value, const QString &path)
{
    if (!value.is_string())
        toolInputRefuse(path, QStringLiteral("expected a string"));
    return QString::fromStdString(value.get<std::string>());
}

/// A member that may be absent or null.
std::optional<QString> toolInputOptionalString(const json &object, const char *key, const QString &path)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return toolInputString(*it, toolInputChild(path, key));
}

// Elements are named by their index from zero, so a number in third place of "ids" is refused at
// "ids[2]". One wrong element refuses the whole array, and null does not count as an empty one.
QStringList toolInputStrings(const json &value, const QString &path)
{
    if (!value.is_array())
        toolInputRefuse(path, QStringLiteral("expected an array of strings"));
    QStringList texts;
    texts.reserve(qsizetype(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
        texts.append(toolInputString(value[i], path + QStringLiteral("[%1]").arg(i)));
    return texts;
}

// Duplicates collapse and the order of the array is lost: ["b","a","b"] becomes the set of a and
// b.
QSet<QString> toolInputStringSet(const json &value, const QString &path)
{
    const QStringList texts = toolInputStrings(value, path);
    return QSet<QString>(texts.cbegin(), texts.cend());
}

qint64 toolInputInteger(const json &value, const QString &path)
{
    // The library counts unsigned values as integers too, so the upper bound needs its own test,
    // or a large one would turn negative in the conversion: 9223372036854775807 passes,
    // 9223372036854775808 is refused. A number held as floating point is refused even when it is
    // whole.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        toolInputRefuse(path, QStringLiteral("expected a signed 64-bit integer"));
    return value.get<qint64>();
}

bool toolInputBool(const json &value, const QString &path)
{
    if (!value.is_boolean())
        toolInputRefuse(path, QStringLiteral("expected true or false"));
    return value.get<bool>();
}

/// Each member of an object read by `read`.
template <typename T, typename Read>
QHash<QString, T> toolInputMap(const json &value, const QString &path, Read read)
{
    // The keys are free here, unlike in toolInputObject, because they are data such as ids and not
    // member names.
    if (!value.is_object())
        toolInputRefuse(path, QStringLiteral("expected an object"));
    QHash<QString, T> map;
    // The reader gets the member's own path along with its value, so a fault deep inside is still
    // located, as in "context.groupMembers.g1[0]".
    for (auto it = value.begin(); it != value.end(); ++it)
        map.insert(QString::fromStdString(it.key()), read(it.value(), toolInputChild(path, it.key())));
    return map;
}

SlotFacts toolInputSlot(const json &value, const QString &path)
{
    toolInputObject(value, path, {"blockId", "stage"});
    // Tested before at(), which would otherwise throw the library's own exception without a path.
    // A null "blockId" passes this test and is refused by toolInputString instead.
    if (!value.contains("blockId"))
        toolInputRefuse(toolInputChild(path, "blockId"), QStringLiteral("missing"));
    return SlotFacts{toolInputString(value.at("blockId"), toolInputChild(path, "blockId")),
                     toolInputOptionalString(value, "stage", path)};
}

// Absent and null mean the same for the text members, and a missing topic becomes an empty string.
// The two lists differ: they may be left out, but an explicit null reaches toolInputStrings and is
// refused.
UnderstandingFacts toolInputUnderstanding(const json &value, const QString &path)
{
    toolInputObject(value, path, {"purpose", "topic", "entities", "summary", "tags", "note"});
    UnderstandingFacts understanding;
    understanding.purpose = toolInputOptionalString(value, "purpose", path);
    understanding.topic = toolInputOptionalString(value, "topic", path).value_or(QString());
    if (value.contains("entities"))
        understanding.entities = toolInputStrings(value.at("entities"), toolInputChild(path, "entities"));
    understanding.summary = toolInputOptionalString(value, "summary", path);
    if (value.contains("tags"))
        understanding.tags = toolInputStrings(value.at("tags"), toolInputChild(path, "tags"));
    understanding.note = toolInputOptionalString(value, "note", path);
    return understanding;
}

QList<FileFacts> toolInputFactsList(const json &value, const QString &path)
{
    if (!value.is_array())
        toolInputRefuse(path, QStringLiteral("expected an array of facts"));
    QList<FileFacts> facts;
    facts.reserve(qsizetype(value.size()));
    // Each element goes through the same reader that the header offers for a single file, so a
    // fault reads like "context.facts[0].id: missing".
    for (std::size_t i = 0; i < value.size(); ++i)
        facts.append(toolFileFacts(value[i], path + QStringLiteral("[%1]").arg(i)));
    return facts;
}

QList<BlockConfig::Stage> toolInputStages(const json &value, const QString &path)
{
    if (!value.is_array())
        toolInputRefuse(path, QStringLiteral("expected an array of stages"));
    QList<BlockConfig::Stage> stages;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const QString at = path + QStringLiteral("[%1]").arg(i);
        const json &stage = toolInputObject(value[i], at, {"id", "name", "color", "destination"});
        BlockConfig::Stage read;
        // A missing id or name is replaced by a null value, which toolInputString then refuses.
        // Both members are therefore required, and leaving one out is reported as "expected a
        // string".
        read.id = toolInputString(stage.value("id", json()), toolInputChild(at, "id"));
        read.name = toolInputString(stage.value("name", json()), toolInputChild(at, "name"));
        read.color = toolInputOptionalString(stage, "color", at);
        read.destination = toolInputOptionalString(stage, "destination", at);
        stages.append(read);
    }
    return stages;
}

// Each member is optional, and one left out keeps the value a fresh ToolContext has. An explicit
// null is not the same as leaving it out: the readers used here refuse it.
ToolContext toolInputContext(const json &value, const QString &path)
{
    toolInputObject(value, path,
                    {"facts", "spaceName", "groupMembers", "groupCollapsed", "scopeOrigin", "languageAnchor",
                     "calendarBlockIds", "blockStages", "slots", "now", "blockNames", "blockNotes", "cardGroups",
                     "blockReferenceFacts"});
    ToolContext context;
    // Gives a pointer into the document rather than a copy, and nullptr only when the key is
    // absent, so a null member still reaches its reader.
    const auto member = [&](const char *key) -> const json * {
        const auto it = value.find(key);
        return it == value.end() ? nullptr : &*it;
    };
    const auto at = [&](const char *key) { return toolInputChild(path, key); };
    if (const json *facts = member("facts"))
        context.facts = toolInputFactsList(*facts, at("facts"));
    if (const json *facts = member("blockReferenceFacts"))
        context.blockReferenceFacts = toolInputFactsList(*facts, at("blockReferenceFacts"));
    if (const json *name = member("spaceName"))
        context.spaceName = toolInputString(*name, at("spaceName"));
    // The map reader calls the set reader for each member: {"g1":["a","a"]} gives g1 the set
    // holding only a.
    if (const json *members = member("groupMembers"))
        context.groupMembers = toolInputMap<QSet<QString>>(*members, at("groupMembers"), &toolInputStringSet);
    if (const json *collapsed = member("groupCollapsed"))
        context.groupCollapsed = toolInputMap<bool>(*collapsed, at("groupCollapsed"), &toolInputBool);
    if (const json *origin = member("scopeOrigin")) {
        // Two steps with two messages: a value that is not a string fails in toolInputString, and
        // a string that names no origin fails below with the accepted words. The dereference after
        // the check is valid only because the refusal throws.
        const std::optional<ToolScopeOrigin> read =
            toolScopeOriginFromRawValue(toolInputString(*origin, at("scopeOrigin")));
        if (!read)
            toolInputRefuse(at("scopeOrigin"), QStringLiteral("unknown, predicate, currentSelection or wholeSpace"));
        context.scopeOrigin = *read;
    }
    if (const json *anchor = member("languageAnchor")) {
        const std::optional<CanonicalLanguage> read =
            canonicalLanguageFromRawValue(toolInputString(*anchor, at("languageAnchor")));
        if (!read)
            toolInputRefuse(at("languageAnchor"), QStringLiteral("zh-Hans or en"));
        context.languageAnchor = *read;
    }
    if (const json *ids = member("calendarBlockIds"))
        context.calendarBlockIds = toolInputStringSet(*ids, at("calendarBlockIds"));
    if (const json *stages = member("blockStages"))
        context.blockStages = toolInputMap<QList<BlockConfig::Stage>>(*stages, at("blockStages"), &toolInputStages);
    if (const json *slots = member("slots"))
        context.slots = toolInputMap<SlotFacts>(*slots, at("slots"), &toolInputSlot);
    if (const json *now = member("now"))
        context.now = toolInputInteger(*now, at("now"));
    if (const json *names = member("blockNames"))
        context.blockNames = toolInputMap<QString>(*names, at("blockNames"), &toolInputString);
    if (const json *notes = member("blockNotes"))
        context.blockNotes = toolInputMap<QString>(*notes, at("blockNotes"), &toolInputString);
    if (const json *groups = member("cardGroups"))
        context.cardGroups = toolInputMap<QString>(*groups, at("cardGroups"), &toolInputString);
    return context;
}

} // namespace

json toolInputDocument(const QByteArray &utf8)
{
    return StrictJsonReader::parse(utf8);
}

// Only "id" is required. The order of the steps matters: the path is set first, then the given
// extension replaces the current one, and the type is inferred before a given type overrides it.
FileFacts toolFileFacts(const json &value, const QString &path)
{
    toolInputObject(value, path,
                    {"id", "path", "name", "dirName", "ext", "type", "mtime", "understanding", "slot"});
    FileFacts facts;
    if (!value.contains("id"))
        toolInputRefuse(toolInputChild(path, "id"), QStringLiteral("missing"));
    facts.id = toolInputString(value.at("id"), toolInputChild(path, "id"));
    // A given path wins: "name" and "dirName" are then not read at all, though they are still
    // accepted as known keys.
    if (const std::optional<QString> filePath = toolInputOptionalString(value, "path", path)) {
        facts.setPath(*filePath);
    } else {
        const QString name = toolInputOptionalString(value, "name", path).value_or(QString());
        // A made-up folder lets setPath do its work from the bare name. The name and folder name
        // are assigned afterwards so that the given values stand; without "dirName" the folder
        // name ends up empty, not "folder".
        facts.setPath(QStringLiteral("/folder/") + name);
        facts.name = name;
        facts.dirName = toolInputOptionalString(value, "dirName", path).value_or(QString());
    }
    if (const std::optional<QString> ext = toolInputOptionalString(value, "ext", path))
        facts.ext = *ext;
    // Inference looks at the name and not at "ext". With name "a.pdf" and ext "png" the type is
    // the one for "a.pdf", unless "type" is given as well.
    facts.type = inferFileType(facts.name);
    if (const std::optional<QString> type = toolInputOptionalString(value, "type", path)) {
        const std::optional<FileType> read = fileTypeFromRawValue(*type);
        if (!read)
            toolInputRefuse(toolInputChild(path, "type"), QStringLiteral("not a file type"));
        facts.type = *read;
    }
    // Here null counts as absent for the time, the understanding and the slot, which is looser
    // than the context's own members.
    if (value.contains("mtime") && !value.at("mtime").is_null())
        facts.mtime = toolInputInteger(value.at("mtime"), toolInputChild(path, "mtime"));
    if (value.contains("understanding") && !value.at("understanding").is_null())
        facts.understanding = toolInputUnderstanding(value.at("understanding"), toolInputChild(path, "understanding"));
    if (value.contains("slot") && !value.at("slot").is_null())
        facts.slot = toolInputSlot(value.at("slot"), toolInputChild(path, "slot"));
    return facts;
}

// All three members may be left out, so {} gives a default input. "ids" and "context" are checked
// for shape when present, and a null in either is refused.
ToolRunInput toolRunInput(const json &document)
{
    toolInputObject(document, QString(), {"ids", "params", "context"});
    ToolRunInput input;
    if (document.contains("ids"))
        input.ids = toolInputStringSet(document.at("ids"), QStringLiteral("ids"));
    if (document.contains("params"))
        input.params.json = JSONValue::fromJson(document.at("params"), QStringLiteral("params"));
    if (document.contains("context"))
        input.context = toolInputContext(document.at("context"), QStringLiteral("context"));
    return input;
}

} // namespace zelvo::kitctl
