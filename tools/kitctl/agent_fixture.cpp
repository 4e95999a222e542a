/*
 * Reads one JSON object and turns it into an AgentFixture, then derives from it what a command
 * needs: the ReadContext, the groups shown to the model and the number of selected files. Standard
 * input is read whole, parsed by StrictJsonReader and decoded member by member; one decoder per
 * kind of entity builds on small helpers for lists, integers and enums. Values of the wrong shape
 * are thrown from here as JsonDecodingError. A StrictJsonError is printed and turned into an exit
 * code by agentReportingStrictErrors, so a command does its reading inside that wrapper.
 */
#include "tools/kitctl/agent_fixture.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"
#include "kit/coordinator/agent/agent_command.h"
#include "tools/kitctl/error_report.h"
#include "kit/database/json_members.h"

#include <nlohmann/json.hpp>

#include <QSet>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <set>

namespace zelvo::kitctl {

namespace {


// Returns a reference, not a copy. It points into `object`, which must outlive its use, or to the
// static empty array, so a missing key reads as an empty list and callers can loop without a
// check.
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

// Order and repeats are kept: ["b","a","b"] gives three entries. An element has no name of its
// own, so the key of the list is passed along with it.
QStringList agentFixtureStrings(const nlohmann::json &object, const char *key)
{
    QStringList values;
    for (const nlohmann::json &value : agentFixtureList(object, key))
        values.append(json_members::textValue(value, key));
    return values;
}

// A missing key gives nullopt rather than 0, so each caller picks its own default: "now" becomes
// 0, while "mtime" stays unset.
std::optional<qint64> agentFixtureInteger(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = json_members::member(object, key);
    if (!value)
        return std::nullopt;
    // is_number_integer() is also true for values stored as unsigned, so the second test is what
    // turns those away. The check goes by how the parser stored the number, not by its size; 5.0
    // is stored as a float and is refused as well.
    if (!value->is_number_integer() || value->is_number_unsigned())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a signed 64-bit integer").arg(QLatin1String(key)));
    return value->get<qint64>();
}

// `parse` maps a QString to an optional Enum. The fallback covers a missing key alone; text that
// `parse` does not know is an error, so a misspelt value can't pass for the default.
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
    // Must follow the line that sets currentPath, because that is the fallback. With
    // "currentPath": "/a/b.txt" and no "originalPath", both paths are "/a/b.txt".
    record.originalPath = json_members::optionalText(object, "originalPath").value_or(record.currentPath);
    record.fileType = agentFixtureEnum(object, "fileType", FileType::Other, fileTypeFromRawValue);
    record.status = agentFixtureEnum(object, "status", FileRefRecord::Status::Ok, fileRefStatusFromRawValue);
    record.mtime = agentFixtureInteger(object, "mtime");
    return record;
}

// Missing purpose, summary and note stay unset and so differ from empty text. A missing topic
// becomes an empty string, and missing entities or tags become empty lists.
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
    // The configuration may be given as a string that holds JSON text or as the JSON value itself;
    // the type of the member picks the decoder. Without the key, blockConfig keeps the default of
    // GroupRecord.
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
    // A card without a file gets an empty fileRefId instead of an error.
    card.fileRefId = json_members::optionalText(object, "fileRefId").value_or(QString());
    card.groupId = json_members::optionalText(object, "groupId");
    card.slot = json_members::optionalText(object, "slot");
    return card;
}

// Gives agentFixtureEnum a parser for LLMOutputLanguage by way of CanonicalLanguage, so
// "outputLanguage" takes its text values from the same table as "anchor".
std::optional<LLMOutputLanguage> agentFixtureOutputLanguage(QStringView text)
{
    const std::optional<CanonicalLanguage> language = canonicalLanguageFromRawValue(text);
    if (!language)
        return std::nullopt;
    return outputLanguageOf(*language);
}

const char *agentStrictKindName(StrictJsonError::Kind kind)
{
    switch (kind) {
    case StrictJsonError::Kind::DataCorrupted: return "dataCorrupted";
    case StrictJsonError::Kind::TypeMismatch: return "typeMismatch";
    case StrictJsonError::Kind::KeyNotFound: return "keyNotFound";
    case StrictJsonError::Kind::Malformed: return "malformed";
    }
    // The switch has no default, which lets the compiler warn when a kind is added without a name.
    // This return serves values outside the enumerators.
    return "dataCorrupted";
}

} // namespace

AgentFixture agentFixtureFromJson(const nlohmann::json &input)
{
    json_members::requireObject(input, "fixture");
    // A key read further down must be listed here too, or a fixture that uses it is refused before
    // its decoder runs.
    static const std::set<std::string> known = {"instruction", "now",           "records",         "understandings",
                                                "groups",      "cards",         "selectedCardIds", "selectedBlockId",
                                                "anchor",      "outputLanguage"};
    // Runs before any decoding, so a slip such as "record" for "records" is an error and not a
    // silently empty list. It looks at the top-level keys; the entity decoders simply don't read
    // extra keys of their own objects.
    for (auto it = input.begin(); it != input.end(); ++it) {
        if (!known.contains(it.key()))
            throw JsonDecodingError(QStringLiteral("unknown fixture key \"%1\"").arg(QString::fromStdString(it.key())));
    }
    AgentFixture fixture;
    fixture.instruction = json_members::optionalText(input, "instruction").value_or(QString());
    fixture.now = agentFixtureInteger(input, "now").value_or(0);
    for (const nlohmann::json &record : agentFixtureList(input, "records"))
        fixture.records.append(agentFixtureRecord(record));
    // Unlike the other collections this is an object keyed by file id, so it can't go through
    // agentFixtureList. The ids are not compared with those in "records".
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
    // Reads up to end of file, so standard input is used up afterwards and a command can call this
    // once. The braces keep the line from being parsed as a function declaration.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return agentFixtureFromJson(StrictJsonReader::parse(QByteArray::fromStdString(input)));
}

ReadContext agentFixtureContext(const AgentFixture &fixture)
{
    // The time comes from the fixture, not from the clock, so a run can be repeated with the same
    // `now`.
    return ReadContext::make(fixture.records, fixture.understandings, fixture.groups, fixture.cards, fixture.now);
}

// Takes the list by value because it sorts it in place. Plain QString comparison goes by UTF-16
// units and would put U+1F600 (first unit D83D) before U+FF5E; as UTF-8 they start with F0 and EF,
// so here U+FF5E comes first.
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

// Returns the exit code of `body` unchanged when nothing is thrown. Exceptions that are not a
// StrictJsonError pass through to the caller.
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

QList<RouterGroupContext> agentFixtureGroups(const AgentFixture &fixture)
{
    // As the open space's agent command shows them.
    return AgentCommand::groupContexts(AgentCommand::sortedGroups(fixture.groups), fixture.selectedBlockId);
}

// Counts files, not cards: if c1 and c2 are selected and both show file f1, the result is 1.
// Selected ids without a card in the fixture add nothing, and selected cards with an empty
// fileRefId count together as one.
int agentFixtureSelectionCount(const AgentFixture &fixture)
{
    const QSet<QString> selected(fixture.selectedCardIds.cbegin(), fixture.selectedCardIds.cend());
    QSet<QString> files;
    for (const CardRecord &card : fixture.cards) {
        if (selected.contains(card.id))
            files.insert(card.fileRefId);
    }
    return int(files.size());
}

} // namespace zelvo::kitctl
