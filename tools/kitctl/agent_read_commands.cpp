// `kitctl agent context|read`: the space frozen for one agent run, and the read tools answering from it. Both read a
// fixture on standard input, a frozen space as the session's agent command would hand it over:
//   {"instruction": "…", "now": nanoseconds since 1970,
//    "records": [{"id", "currentPath", "fileType", "mtime", "status", "sessionId"}…]   (file records, in order),
//    "understandings": {fileId: {"purpose", "topic", "entities": […], "summary", "tags": […], "note"}},
//    "groups": [{"id", "name", "kind", "parentId", "slot", "note", "summary", "blockConfig"}…],
//    "cards": [{"id", "fileRefId", "groupId", "slot"}…],
//    "selectedCardIds": […], "selectedBlockId": "…", "anchor": "zh-Hans"|"en" (the space's content language),
//    "outputLanguage": "zh-Hans"|"en"}
// Only "id" of each record, group and card is required; other keys of the fixture are refused. The fixture is read
// with the strict reader of model-written JSON, so a repeated key or deep nesting is refused as it is there.

#include "tools/kitctl/kitctl.h"

#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/database/card_record.h"
#include "kit/database/json_members.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

const char *const kAgentContextUsage = "usage: kitctl agent context < fixture.json\n";
const char *const kAgentReadUsage = "usage: kitctl agent read --tool ID [--params JSON] < fixture.json\n";

/// What a fixture holds: the inputs of one agent run.
struct AgentFixture
{
    QString instruction;
    qint64 now = 0;
    QList<FileRefRecord> records;
    QHash<QString, UnderstandingFacts> understandings;
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QStringList selectedCardIds;
    std::optional<QString> selectedBlockId;
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    LLMOutputLanguage outputLanguage = LLMOutputLanguage::SimplifiedChinese;
};

const nlohmann::json &agentFixtureList(const nlohmann::json &object, const char *key)
{
    static const nlohmann::json empty = nlohmann::json::array();
    const nlohmann::json *value = json_members::member(object, key);
    if (!value)
        return empty;
    if (!value->is_array())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return *value;
}

QStringList agentFixtureStrings(const nlohmann::json &object, const char *key)
{
    QStringList values;
    for (const nlohmann::json &value : agentFixtureList(object, key))
        values.append(json_members::textValue(value, key));
    return values;
}

std::optional<qint64> agentFixtureInteger(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = json_members::member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer() || value->is_number_unsigned())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a signed 64-bit integer").arg(QLatin1String(key)));
    return value->get<qint64>();
}

template<typename Enum, typename Parse>
Enum agentFixtureEnum(const nlohmann::json &object, const char *key, Enum fallback, Parse parse)
{
    const std::optional<QString> text = json_members::optionalText(object, key);
    if (!text)
        return fallback;
    const std::optional<Enum> value = parse(*text);
    if (!value)
        throw JsonDecodingError(QStringLiteral("unknown \"%1\": %2").arg(QLatin1String(key), *text));
    return *value;
}

FileRefRecord agentFixtureRecord(const nlohmann::json &object)
{
    json_members::requireObject(object, "record");
    FileRefRecord record;
    record.id = json_members::requiredText(object, "id");
    record.sessionId = json_members::optionalText(object, "sessionId");
    record.currentPath = json_members::optionalText(object, "currentPath").value_or(QString());
    record.originalPath = json_members::optionalText(object, "originalPath").value_or(record.currentPath);
    record.fileType = agentFixtureEnum(object, "fileType", FileType::Other, fileTypeFromRawValue);
    record.status = agentFixtureEnum(object, "status", FileRefRecord::Status::Ok, fileRefStatusFromRawValue);
    record.mtime = agentFixtureInteger(object, "mtime");
    return record;
}

UnderstandingFacts agentFixtureUnderstanding(const nlohmann::json &object)
{
    json_members::requireObject(object, "understanding");
    UnderstandingFacts facts;
    facts.purpose = json_members::optionalText(object, "purpose");
    facts.topic = json_members::optionalText(object, "topic").value_or(QString());
    facts.entities = agentFixtureStrings(object, "entities");
    facts.summary = json_members::optionalText(object, "summary");
    facts.tags = agentFixtureStrings(object, "tags");
    facts.note = json_members::optionalText(object, "note");
    return facts;
}

GroupRecord agentFixtureGroup(const nlohmann::json &object)
{
    json_members::requireObject(object, "group");
    GroupRecord group;
    group.id = json_members::requiredText(object, "id");
    group.name = json_members::optionalText(object, "name").value_or(QString());
    group.kind = agentFixtureEnum(object, "kind", GroupRecord::Kind::Plain, groupKindFromRawValue);
    group.parentId = json_members::optionalText(object, "parentId");
    group.slot = json_members::optionalText(object, "slot");
    group.note = json_members::optionalText(object, "note");
    group.summary = json_members::optionalText(object, "summary");
    if (const nlohmann::json *config = json_members::member(object, "blockConfig")) {
        group.blockConfig = config->is_string()
                                ? BlockConfig::fromJsonText(json_members::textValue(*config, "blockConfig"))
                                : BlockConfig::fromJson(*config);
    }
    return group;
}

CardRecord agentFixtureCard(const nlohmann::json &object)
{
    json_members::requireObject(object, "card");
    CardRecord card;
    card.id = json_members::requiredText(object, "id");
    card.fileRefId = json_members::optionalText(object, "fileRefId").value_or(QString());
    card.groupId = json_members::optionalText(object, "groupId");
    card.slot = json_members::optionalText(object, "slot");
    return card;
}

std::optional<LLMOutputLanguage> agentFixtureOutputLanguage(QStringView text)
{
    const std::optional<CanonicalLanguage> language = canonicalLanguageFromRawValue(text);
    if (!language)
        return std::nullopt;
    return outputLanguageOf(*language);
}

AgentFixture agentFixtureFromJson(const nlohmann::json &input)
{
    json_members::requireObject(input, "fixture");
    static const std::set<std::string> known = {"instruction", "now",           "records",         "understandings",
                                                "groups",      "cards",         "selectedCardIds", "selectedBlockId",
                                                "anchor",      "outputLanguage"};
    for (auto it = input.begin(); it != input.end(); ++it) {
        if (!known.contains(it.key()))
            throw JsonDecodingError(QStringLiteral("unknown fixture key \"%1\"").arg(QString::fromStdString(it.key())));
    }
    AgentFixture fixture;
    fixture.instruction = json_members::optionalText(input, "instruction").value_or(QString());
    fixture.now = agentFixtureInteger(input, "now").value_or(0);
    for (const nlohmann::json &record : agentFixtureList(input, "records"))
        fixture.records.append(agentFixtureRecord(record));
    if (const nlohmann::json *understandings = json_members::member(input, "understandings")) {
        json_members::requireObject(*understandings, "understandings");
        for (auto it = understandings->begin(); it != understandings->end(); ++it)
            fixture.understandings.insert(QString::fromStdString(it.key()), agentFixtureUnderstanding(*it));
    }
    for (const nlohmann::json &group : agentFixtureList(input, "groups"))
        fixture.groups.append(agentFixtureGroup(group));
    for (const nlohmann::json &card : agentFixtureList(input, "cards"))
        fixture.cards.append(agentFixtureCard(card));
    fixture.selectedCardIds = agentFixtureStrings(input, "selectedCardIds");
    fixture.selectedBlockId = json_members::optionalText(input, "selectedBlockId");
    fixture.anchor = agentFixtureEnum(input, "anchor", CanonicalLanguage::ZhHans, canonicalLanguageFromRawValue);
    fixture.outputLanguage =
        agentFixtureEnum(input, "outputLanguage", LLMOutputLanguage::SimplifiedChinese, agentFixtureOutputLanguage);
    return fixture;
}

AgentFixture agentReadFixture()
{
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return agentFixtureFromJson(StrictJsonReader::parse(QByteArray::fromStdString(input)));
}

ReadContext agentFixtureContext(const AgentFixture &fixture)
{
    return ReadContext::make(fixture.records, fixture.understandings, fixture.groups, fixture.cards, fixture.now);
}

nlohmann::json agentJsonText(const std::optional<QString> &text)
{
    return text ? nlohmann::json(text->toStdString()) : nlohmann::json(nullptr);
}

nlohmann::json agentJsonStrings(QStringList values)
{
    // Code-point order: the order of the UTF-8 bytes.
    std::sort(values.begin(), values.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    nlohmann::json list = nlohmann::json::array();
    for (const QString &value : std::as_const(values))
        list.push_back(value.toStdString());
    return list;
}

nlohmann::json agentSlotJson(const SlotFacts &slot)
{
    return {{"blockId", slot.blockId.toStdString()}, {"stage", agentJsonText(slot.stage)}};
}

nlohmann::json agentGroupJson(const GroupProjection &group)
{
    nlohmann::json stages = nlohmann::json::array();
    for (const GroupProjection::StageProjection &stage : group.stages)
        stages.push_back({{"id", stage.id.toStdString()}, {"name", stage.name.toStdString()},
                          {"memberCount", stage.memberCount}});
    nlohmann::json members = nlohmann::json::array();
    for (const QString &id : group.memberRefIds)
        members.push_back(id.toStdString());
    return {{"id", group.id.toStdString()},
            {"name", group.name.toStdString()},
            {"note", agentJsonText(group.note)},
            {"summary", agentJsonText(group.summary)},
            {"parentId", agentJsonText(group.parentId)},
            {"directCardCount", group.directCardCount},
            {"memberRefIds", members},
            {"kind", groupKindRawValue(group.kind).toStdString()},
            {"stages", stages},
            {"unsortedCount", group.unsortedCount}};
}

nlohmann::json agentUnderstandingJson(const UnderstandingFacts &facts)
{
    nlohmann::json entities = nlohmann::json::array();
    for (const QString &entity : facts.entities)
        entities.push_back(entity.toStdString());
    nlohmann::json tags = nlohmann::json::array();
    for (const QString &tag : facts.tags)
        tags.push_back(tag.toStdString());
    return {{"purpose", agentJsonText(facts.purpose)}, {"topic", facts.topic.toStdString()},
            {"entities", entities},                   {"summary", agentJsonText(facts.summary)},
            {"tags", tags},                           {"note", agentJsonText(facts.note)}};
}

/// The context with every member; dictionaries come out with sorted keys, lists in their own order.
nlohmann::json agentContextJson(const ReadContext &context)
{
    nlohmann::json records = nlohmann::json::array();
    for (const FileRefRecord &record : context.records)
        records.push_back(record.id.toStdString());
    nlohmann::json understandings = nlohmann::json::object();
    for (auto it = context.understandings.cbegin(); it != context.understandings.cend(); ++it)
        understandings[it.key().toStdString()] = agentUnderstandingJson(it.value());
    nlohmann::json groups = nlohmann::json::array();
    for (const GroupProjection &group : context.groups)
        groups.push_back(agentGroupJson(group));
    nlohmann::json ungrouped = nlohmann::json::array();
    for (const QString &id : context.ungroupedRefIds)
        ungrouped.push_back(id.toStdString());
    nlohmann::json placements = nlohmann::json::object();
    for (auto it = context.placements.cbegin(); it != context.placements.cend(); ++it) {
        nlohmann::json list = nlohmann::json::array();
        for (const SlotFacts &slot : it.value())
            list.push_back(agentSlotJson(slot));
        placements[it.key().toStdString()] = list;
    }
    nlohmann::json slots = nlohmann::json::object();
    for (auto it = context.slots.cbegin(); it != context.slots.cend(); ++it)
        slots[it.key().toStdString()] = agentSlotJson(it.value());
    return {{"records", records},   {"understandings", understandings}, {"groups", groups},
            {"ungroupedRefIds", ungrouped}, {"now", context.now},        {"placements", placements},
            {"slots", slots}};
}

const char *agentStrictKindName(StrictJsonError::Kind kind)
{
    switch (kind) {
    case StrictJsonError::Kind::DataCorrupted: return "dataCorrupted";
    case StrictJsonError::Kind::TypeMismatch: return "typeMismatch";
    case StrictJsonError::Kind::KeyNotFound: return "keyNotFound";
    case StrictJsonError::Kind::Malformed: return "malformed";
    }
    return "dataCorrupted";
}

/// Runs `body`; a strict-JSON refusal prints as {"error":{"kind","path","description"}} and fails the command.
int agentReportingStrictErrors(const std::function<int()> &body)
{
    try {
        return body();
    } catch (const StrictJsonError &error) {
        printError({{"error",
                     {{"kind", agentStrictKindName(error.kind())},
                      {"path", error.path().toStdString()},
                      {"description", error.description().toStdString()}}}});
        return kExitFailure;
    }
}

int agentContext(const QStringList &args)
{
    parseArguments(args, {QString::fromLatin1(kAgentContextUsage), {}, {}, 0, 0, DatabaseUse::None});
    return agentReportingStrictErrors([] {
        printLine(agentContextJson(agentFixtureContext(agentReadFixture())).dump());
        return kExitSuccess;
    });
}

int agentRead(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(kAgentReadUsage), {"tool", "params"}, {}, 0, 0, DatabaseUse::None});
    const std::optional<QString> toolId = arguments.option(QStringLiteral("tool"));
    if (!toolId)
        throw UsageError(QString::fromLatin1(kAgentReadUsage).trimmed());
    return agentReportingStrictErrors([&] {
        // The loop's order: the tool by its id, then its parameters.
        const ReadTool *tool = ReadToolRegistry::builtins().tool(*toolId);
        if (!tool) {
            QStringList ids;
            for (const ReadToolMetadata &metadata : ReadToolRegistry::builtins().menu())
                ids.append(metadata.id);
            printError({{"error",
                         {{"kind", "unknownTool"},
                          {"path", ""},
                          {"description", QStringLiteral("no read tool \"%1\" (%2)")
                                              .arg(*toolId, ids.join(QLatin1Char('/')))
                                              .toStdString()}}}});
            return kExitFailure;
        }
        const ToolParams params{
            JSONValue::fromJsonText(arguments.option(QStringLiteral("params")).value_or(QStringLiteral("{}")).toUtf8())};
        const ReadContext context = agentFixtureContext(agentReadFixture());
        const ReadToolResult result = tool->result(params, context);
        const QSet<QString> disclosed = tool->disclosedRefIds(params, result.text);
        printLine(nlohmann::json{{"text", result.text.toStdString()},
                                 {"undetermined", agentJsonStrings(QStringList(result.undeterminedRefIds.cbegin(),
                                                                               result.undeterminedRefIds.cend()))},
                                 {"disclosed", agentJsonStrings(QStringList(disclosed.cbegin(), disclosed.cend()))},
                                 {"sendsContent", tool->sendsContent(params)}}
                      .dump());
        return kExitSuccess;
    });
}

const SubcommandRegistrar agentContextVerb("agent", "context", agentContext);
const SubcommandRegistrar agentReadVerb("agent", "read", agentRead);

} // namespace

} // namespace zelvo::kitctl
