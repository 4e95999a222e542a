// `kitctl skills …`: the AI skills without a window, JSON in and out: organize with its calibration and fallback,
// the prompt line of a file, reading a reply, relocation of loose cards with group profiles and suggestions, the
// block-slot proposal, and renaming (skills_rename_commands.cpp). Provider options are those of `kitctl ai complete`.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"
#include "tools/kitctl/skills_rename_commands.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/base/json_nesting.h"
#include "kit/base/task_wait.h"
#include "kit/database/group_record.h"
#include "kit/skills/block_slot_error.h"
#include "kit/skills/block_slot_service.h"
#include "kit/skills/organize_calibrator.h"
#include "kit/skills/relocate_service.h"
#include "kit/skills/smart_organize_skill.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Runs the AI skills on JSON from standard input: a handler parses its options, builds the skill's
// structures from the input, calls the skill and prints one line of compact JSON. The skillsText
// family reads fields and raises UsageError on wrong types, and skillsProposalJson,
// skillsErrorJson and skillsPlacementJson write results back. Organize, relocate and slots build a
// model provider from the options and block in waitForTask; the other handlers defined here need
// no provider. Output can feed a later command: relocate's placements have the shape suggestions
// reads, and the proposal inside the slots result is what slot-accept takes. dispatchSkills picks
// the handler by name.
const char *const kSkillsUsage =
    "usage: kitctl skills organize [PROVIDER] < {\"spaceName\",\"intent\"?,\"mode\",\"anchor\"?,\"items\"}\n"
    "       kitctl skills line < item\n"
    "       kitctl skills parse --ids A,B[,…] [--flat] < reply text\n"
    "       kitctl skills calibrate < {\"proposal\",\"items\"}\n"
    "       kitctl skills fallback --reason R < {\"items\",\"anchor\"?}\n"
    "       kitctl skills relocate [PROVIDER] < {\"spaceName\",\"intent\"?,\"items\",\"groups\",\"anchor\"?}\n"
    "       kitctl skills profiles [--limit N] < {\"groups\":[{\"id\",\"name\",\"note\"?,\"summary\"?}],\"members\":{id:[item]}}\n"
    "       kitctl skills suggestions < {\"placements\",\"meta\",\"names\"}\n"
    "       kitctl skills slots [PROVIDER] < {\"blockId\",\"input\"?,\"instruction\"?,\"context\"}\n"
    "       kitctl skills slot-accept --ids A,B < proposal\n"
    "%1"
    "  PROVIDER: --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N]\n";

// Shared by organize, relocate and slots. These are the names handed to parseArguments, so an
// option that providerFromOptions is to read for these commands has to be listed here too.
const QStringList kSkillsProviderOptions = {QStringLiteral("base-url"), QStringLiteral("model"),
                                            QStringLiteral("key-env"), QStringLiteral("profile"),
                                            QStringLiteral("timeout-ms")};

// nlohmann::json expects its strings in UTF-8 and dump() throws on other bytes; toStdString()
// encodes as UTF-8, so text outside ASCII survives.
std::string skillsUtf8(const QString &text)
{
    return text.toStdString();
}

// A missing key and an explicit null both give the fallback, and a number, array or other type is
// refused. An empty string is a value of its own and does not trigger the fallback.
QString skillsText(const json &object, const char *key, const QString &fallback = {})
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw UsageError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Keeps "not given" apart from "given but empty": a missing key or null gives nullopt, while ""
// gives an optional holding an empty string. The type check is left to skillsText.
std::optional<QString> skillsOptionalText(const json &object, const char *key)
{
    if (!object.contains(key) || object.at(key).is_null())
        return std::nullopt;
    return skillsText(object, key);
}

// The counterpart of skillsOptionalText: nullopt is written as null, so the key stays in the
// output and reads back as nullopt.
json skillsOptional(const std::optional<QString> &text)
{
    return text ? json(skillsUtf8(*text)) : json(nullptr);
}

json skillsList(const QStringList &texts)
{
    json list = json::array();
    for (const QString &text : texts)
        list.push_back(skillsUtf8(text));
    return list;
}

// A missing key is an empty list, but null is refused as a wrong type, unlike in skillsText. One
// element that is not a string rejects the whole list.
QStringList skillsTexts(const json &object, const char *key)
{
    QStringList texts;
    if (!object.contains(key))
        return texts;
    if (!object.at(key).is_array())
        throw UsageError(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    for (const json &value : object.at(key)) {
        if (!value.is_string())
            throw UsageError(QStringLiteral("\"%1\" holds a value that is not a string").arg(QLatin1String(key)));
        texts.append(QString::fromStdString(value.get<std::string>()));
    }
    return texts;
}

std::string skillsStandardInput()
{
    return std::string{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

// Used by the commands that take JSON; skillsParseReply reads the raw text instead, since a model
// reply need not be JSON.
json skillsInputJson()
{
    const std::string input = skillsStandardInput();
    // The nesting limit is checked on the raw text, before the parser builds a value from it, so
    // input that is too deep is turned away with its own message.
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("standard input: ") + jsonNestingRefusal());
    // The last argument turns parser exceptions off. Malformed or empty input then comes back as a
    // discarded value, which becomes a UsageError below.
    const json parsed = json::parse(input, nullptr, false);
    if (parsed.is_discarded())
        throw UsageError(QStringLiteral("standard input is not JSON"));
    return parsed;
}

// Without an anchor the language is zh-Hans. A value that canonicalLanguageFromRawValue does not
// know is an error and does not fall back to that default.
CanonicalLanguage skillsAnchor(const json &object)
{
    const QString raw = skillsText(object, "anchor", QStringLiteral("zh-Hans"));
    const std::optional<CanonicalLanguage> anchor = canonicalLanguageFromRawValue(raw);
    if (!anchor)
        throw UsageError(QStringLiteral("unknown anchor: %1 (zh-Hans or en)").arg(raw));
    return *anchor;
}

// Builds one item as the skills take it, filling in what the caller left out: the type and
// extension from the name, the signal from summary and extracted text. The name must therefore be
// set before the type and extension are worked out.
OrganizeItem skillsItem(const json &object)
{
    if (!object.is_object())
        throw UsageError(QStringLiteral("an item is a JSON object"));
    OrganizeItem item;
    item.fileRefId = skillsText(object, "fileRefId");
    item.name = skillsText(object, "name");
    const QString type = skillsText(object, "type");
    // Only an absent, null or empty type is inferred from the name. A type that is given but
    // unknown is refused, so a typo does not silently turn into an inferred type.
    if (type.isEmpty()) {
        item.type = inferFileType(item.name);
    } else if (const std::optional<FileType> parsed = fileTypeFromRawValue(type)) {
        item.type = *parsed;
    } else {
        throw UsageError(QStringLiteral("unknown file type: %1").arg(type));
    }
    // A value that is not a whole number, such as 1.5 or "12", is skipped without an error and
    // leaves the field at its default.
    if (object.contains("mtime") && object.at("mtime").is_number_integer())
        item.mtime = object.at("mtime").get<qint64>();
    item.signal = OrganizeItem::signalOf(skillsOptionalText(object, "summary"), skillsOptionalText(object, "extracted"),
                                         OrganizeItem::signalLimit);
    // The presence of the key decides, not its value: "signal":null clears the signal just
    // derived, while leaving the key out keeps it.
    if (object.contains("signal"))
        item.signal = skillsOptionalText(object, "signal");
    item.dirName = skillsOptionalText(object, "dirName");
    // Follows the same rule as signal: "ext":null means no extension even for a name that has one,
    // and only a missing key derives it from the name.
    item.ext = object.contains("ext") ? skillsOptionalText(object, "ext") : OrganizeItem::extOf(item.name);
    item.purpose = skillsOptionalText(object, "purpose");
    item.topic = skillsOptionalText(object, "topic");
    item.entities = skillsTexts(object, "entities");
    item.summary = skillsOptionalText(object, "summary");
    return item;
}

// A missing key gives an empty list, so commands can run without items. Each element goes through
// skillsItem, and one bad item fails the whole command.
QList<OrganizeItem> skillsItems(const json &object, const char *key = "items")
{
    QList<OrganizeItem> items;
    if (!object.contains(key))
        return items;
    for (const json &item : object.at(key))
        items.append(skillsItem(item));
    return items;
}

json skillsErrorJson(const ModelProviderError &error)
{
    return {{"case", skillsUtf8(ModelProviderError::caseName(error.errorCase()))},
            {"detail", skillsUtf8(error.detail())},
            {"description", std::string(error.what())}};
}

// Writes the form that skillsProposal reads, so a printed proposal can be passed on to calibrate.
// Optional group fields appear as null when they are unset.
json skillsProposalJson(const OrganizeProposal &proposal)
{
    json groups = json::array();
    for (const OrganizeProposal::Group &group : proposal.groups) {
        groups.push_back({{"id", skillsUtf8(group.id)}, {"name", skillsUtf8(group.name)},
                          {"fileRefIds", skillsList(group.fileRefIds)}, {"parentId", skillsOptional(group.parentId)},
                          {"summary", skillsOptional(group.summary)}});
    }
    json result = {{"groups", groups}, {"unsorted", skillsList(proposal.unsorted)},
                   {"origin", proposal.isFallback() ? "ruleFallback" : "model"}};
    // The key fallbackReason is left out when there is no reason, whereas fallbackError below is
    // always written, as null when there is none.
    if (const std::optional<OrganizeProposal::FallbackReason> reason = proposal.fallbackReason())
        result["fallbackReason"] = skillsUtf8(OrganizeProposal::fallbackReasonName(*reason));
    result["fallbackError"] = proposal.fallbackError ? skillsErrorJson(*proposal.fallbackError) : json(nullptr);
    return result;
}

// Reads groups, unsorted and fallbackReason. The origin and fallbackError that skillsProposalJson
// writes are not read back, so a proposal that passes through here loses its provider error.
OrganizeProposal skillsProposal(const json &object)
{
    OrganizeProposal proposal;
    for (const json &group : object.value("groups", json::array())) {
        proposal.groups.append({skillsText(group, "id"), skillsText(group, "name"), skillsTexts(group, "fileRefIds"),
                                skillsOptionalText(group, "parentId"), skillsOptionalText(group, "summary")});
    }
    proposal.unsorted = skillsTexts(object, "unsorted");
    // The reason alone marks a proposal as a rule fallback. Without one, origin keeps the default
    // of a new OrganizeProposal, whatever the "origin" text in the input says.
    const QString reason = skillsText(object, "fallbackReason");
    if (!reason.isEmpty()) {
        const std::optional<OrganizeProposal::FallbackReason> parsed = OrganizeProposal::fallbackReasonFromName(reason);
        if (!parsed)
            throw UsageError(QStringLiteral("unknown fallback reason: %1").arg(reason));
        proposal.origin = OrganizeProposal::RuleFallback{*parsed};
    }
    return proposal;
}

// The arguments must come from a skillsParse call that was given kSkillsProviderOptions, as in
// organize, relocate and slots.
std::shared_ptr<ModelProvider> skillsProvider(const ParsedArguments &arguments)
{
    return providerFromOptions(arguments, QString());
}

// Options take a value and flags stand alone. DatabaseUse::None is fixed here because these
// commands draw their data from options and standard input.
ParsedArguments skillsParse(const QStringList &args, const char *usage, QStringList options = {},
                            QStringList flags = {})
{
    // The usage texts are decoded as UTF-8 because some of them contain the character "…", which
    // is outside ASCII.
    return parseArguments(args, {QString::fromUtf8(usage), options, flags, 0, 0, DatabaseUse::None});
}

// Accepts the mode as a bare string or as an object with a "kind". A missing mode means the whole
// space; an explicit null has no kind and ends in the usage error.
OrganizeContext::OrganizeMode skillsMode(const json &input)
{
    const json mode = input.value("mode", json("space"));
    const QString kind = mode.is_string() ? QString::fromStdString(mode.get<std::string>()) : skillsText(mode, "kind");
    if (kind == QLatin1String("space"))
        return OrganizeContext::Space{};
    // Cards works in both forms: the string "cards" has no instruction, and
    // {"kind":"cards","instruction":"by year"} carries one.
    if (kind == QLatin1String("cards"))
        return OrganizeContext::Cards{mode.is_object() ? skillsOptionalText(mode, "instruction") : std::nullopt};
    // Subdivide needs a groupName, so the bare string "subdivide" fails this test and falls
    // through to the error.
    if (kind == QLatin1String("subdivide") && mode.is_object())
        return OrganizeContext::Subdivide{skillsText(mode, "groupName"), skillsOptionalText(mode, "instruction")};
    throw UsageError(QStringLiteral("\"mode\" is \"space\", {\"kind\":\"cards\",\"instruction\"?} or "
                                    "{\"kind\":\"subdivide\",\"groupName\",\"instruction\"?}"));
}

// Options are parsed before standard input is read, and the context is complete before the task
// starts. The printed origin tells whether the groups came from the model or from the rule
// fallback.
int skillsOrganize(const QStringList &args)
{
    const ParsedArguments arguments = skillsParse(args, "usage: kitctl skills organize [PROVIDER] < context.json",
                                                  kSkillsProviderOptions);
    const json input = skillsInputJson();
    OrganizeContext context;
    context.spaceName = skillsText(input, "spaceName");
    context.intent = skillsOptionalText(input, "intent");
    context.items = skillsItems(input);
    context.provider = skillsProvider(arguments);
    context.mode = skillsMode(input);
    context.languageAnchor = skillsAnchor(input);
    const OrganizeProposal proposal = waitForTask(SmartOrganizeSkill::organize(context));
    printLine(QString::fromStdString(skillsProposalJson(proposal).dump()));
    return kExitSuccess;
}

int skillsLine(const QStringList &args)
{
    skillsParse(args, "usage: kitctl skills line < item.json");
    const json input = skillsInputJson();
    json lines = json::array();
    // A single object is wrapped in a one-element array, so one loop serves both forms and the
    // output is an array either way: one item gives ["…"], three items give three strings.
    for (const json &item : input.is_array() ? input : json::array({input}))
        lines.push_back(skillsUtf8(SmartOrganizeSkill::line(skillsItem(item))));
    printLine(QString::fromStdString(lines.dump()));
    return kExitSuccess;
}

// Runs a saved model reply through the skill's parser without calling a model. A reply that yields
// no proposal prints null and still exits with success, so a caller has to look at the output and
// not at the exit code.
int skillsParseReply(const QStringList &args)
{
    const ParsedArguments arguments = skillsParse(args, "usage: kitctl skills parse --ids A,B[,…] [--flat] < reply",
                                                  {QStringLiteral("ids")}, {QStringLiteral("flat")});
    // Empty parts are dropped, so "A,,B" gives A and B; without --ids the set is empty. Passing
    // the ids on as a QSet removes duplicates.
    const QStringList ids = arguments.option(QStringLiteral("ids")).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::optional<OrganizeProposal> parsed =
        SmartOrganizeSkill::parse(QString::fromStdString(skillsStandardInput()), QSet<QString>(ids.cbegin(), ids.cend()));
    if (parsed && arguments.flag(QStringLiteral("flat")))
        parsed = SmartOrganizeSkill::flattened(*parsed);
    // The known ids go in as a QSet, which has no fixed order. Sorting makes the printed unsorted
    // list the same from run to run.
    if (parsed)
        parsed->unsorted.sort();
    printLine(QString::fromStdString(parsed ? skillsProposalJson(*parsed).dump() : json(nullptr).dump()));
    return kExitSuccess;
}

// Feeds a proposal to the calibrator together with the ids that exist. A missing "proposal" is
// treated as an empty one.
int skillsCalibrate(const QStringList &args)
{
    skillsParse(args, "usage: kitctl skills calibrate < {\"proposal\",\"items\"}");
    const json input = skillsInputJson();
    QList<OrganizeItem> items;
    // Here "items" is an array of id strings, not of item objects as in organize. Just fileRefId
    // is set, and the other fields keep their defaults.
    for (const QString &id : skillsTexts(input, "items")) {
        OrganizeItem item;
        item.fileRefId = id;
        items.append(item);
    }
    const OrganizeProposal calibrated =
        OrganizeCalibrator::calibrate(skillsProposal(input.value("proposal", json::object())), items);
    printLine(QString::fromStdString(skillsProposalJson(calibrated).dump()));
    return kExitSuccess;
}

// Produces the rule-based proposal directly. Only the items and the anchor are put in the context,
// and no provider error is passed along.
int skillsFallback(const QStringList &args)
{
    const ParsedArguments arguments =
        skillsParse(args, "usage: kitctl skills fallback --reason R < {\"items\",\"anchor\"?}", {QStringLiteral("reason")});
    const QString reasonName = arguments.option(QStringLiteral("reason")).value_or(QStringLiteral("providerNotConfigured"));
    const std::optional<OrganizeProposal::FallbackReason> reason = OrganizeProposal::fallbackReasonFromName(reasonName);
    // The reason is checked before standard input is read, so a wrong name is reported without
    // waiting for input. Leaving --reason out selects providerNotConfigured.
    if (!reason)
        throw UsageError(QStringLiteral("unknown reason: %1").arg(reasonName));
    const json input = skillsInputJson();
    OrganizeContext context;
    context.items = skillsItems(input);
    context.languageAnchor = skillsAnchor(input);
    printLine(QString::fromStdString(skillsProposalJson(SmartOrganizeSkill::fallback(context, *reason, std::nullopt)).dump()));
    return kExitSuccess;
}

// Flattens the placement variant into one string: the leaf id for an existing group, "loose" for
// anything else. skillsSuggestions relies on the same word to rebuild the variant.
json skillsPlacementJson(const FilePlacement &placement)
{
    const auto *group = std::get_if<ExistingGroupPlacement>(&placement.placement);
    return {{"fileRefId", skillsUtf8(placement.fileRefId)}, {"target", group ? skillsUtf8(group->leafId) : "loose"}};
}

// Places new items into existing groups through the model. Decided, not run and cancelled all exit
// with success and differ in "outcome"; only decided carries placements.
int skillsRelocate(const QStringList &args)
{
    const ParsedArguments arguments = skillsParse(args, "usage: kitctl skills relocate [PROVIDER] < context.json",
                                                  kSkillsProviderOptions);
    const json input = skillsInputJson();
    RelocateContext context;
    context.spaceName = skillsText(input, "spaceName");
    context.intent = skillsOptionalText(input, "intent");
    context.newItems = skillsItems(input);
    for (const json &group : input.value("groups", json::array())) {
        context.existingGroups.append({skillsText(group, "leafId"), skillsText(group, "name"),
                                       skillsText(group, "profile"), skillsOptionalText(group, "note"),
                                       skillsOptionalText(group, "summary")});
    }
    context.provider = skillsProvider(arguments);
    context.languageAnchor = skillsAnchor(input);
    const RelocateOutcome outcome = waitForTask(RelocateService::relocate(context));
    json result;
    if (const auto *decided = std::get_if<RelocateOutcome::Decided>(&outcome.value)) {
        json placements = json::array();
        for (const FilePlacement &placement : decided->result.placements)
            placements.push_back(skillsPlacementJson(placement));
        result = {{"outcome", "decided"}, {"placements", placements}};
    } else if (const auto *notRun = std::get_if<RelocateOutcome::NotRun>(&outcome.value)) {
        // A provider failure is written in full by skillsErrorJson. Without one, the plain message
        // is given under the case "other" and there is no "detail" key, so readers must not count
        // on it.
        result = {{"outcome", "notRun"},
                  {"error", notRun->error ? skillsErrorJson(*notRun->error)
                                          : json{{"case", "other"}, {"description", skillsUtf8(notRun->message)}}}};
    } else {
        result = {{"outcome", "cancelled"}};
    }
    printLine(QString::fromStdString(result.dump()));
    return kExitSuccess;
}

// Computes the group profiles that relocate takes as its "groups", using the same leafId, name,
// profile, note and summary keys, so this output can be placed there unchanged.
int skillsProfiles(const QStringList &args)
{
    const ParsedArguments arguments =
        skillsParse(args, "usage: kitctl skills profiles [--limit N] < {\"groups\",\"members\"}", {QStringLiteral("limit")});
    bool ok = true;
    const int limit = arguments.option(QStringLiteral("limit")).value_or(QStringLiteral("120")).toInt(&ok);
    // Zero is allowed, while a negative number or text such as "12a" is refused. Without --limit
    // the value is 120.
    if (!ok || limit < 0)
        throw UsageError(QStringLiteral("--limit takes a number"));
    const json input = skillsInputJson();
    QList<GroupRecord> groups;
    for (const json &object : input.value("groups", json::array())) {
        GroupRecord group;
        group.id = skillsText(object, "id");
        group.name = skillsText(object, "name");
        group.note = skillsOptionalText(object, "note");
        group.summary = skillsOptionalText(object, "summary");
        groups.append(group);
    }
    QHash<QString, QList<OrganizeItem>> members;
    // value() returns a copy, so the map is kept in a local: calling begin() and end() on two
    // separate results would give iterators of different objects.
    const json memberMap = input.value("members", json::object());
    for (auto it = memberMap.begin(); it != memberMap.end(); ++it) {
        // The hash entry is created on the first item, so a group whose member array is empty gets
        // no entry in members, just like a group that is not mentioned.
        for (const json &item : it.value())
            members[QString::fromStdString(it.key())].append(skillsItem(item));
    }
    json list = json::array();
    for (const GroupProfile &profile : RelocateService::groupProfiles(groups, members, limit)) {
        list.push_back({{"leafId", skillsUtf8(profile.leafId)}, {"name", skillsUtf8(profile.name)},
                        {"profile", skillsUtf8(profile.profile)}, {"note", skillsOptional(profile.note)},
                        {"summary", skillsOptional(profile.summary)}});
    }
    printLine(QString::fromStdString(list.dump()));
    return kExitSuccess;
}

// Turns placements, such as those printed by relocate, into suggestions ready for display.
// Placements and meta are tied by fileRefId, and names maps group ids to their names.
int skillsSuggestions(const QStringList &args)
{
    skillsParse(args, "usage: kitctl skills suggestions < {\"placements\",\"meta\",\"names\"}");
    const json input = skillsInputJson();
    RelocateResult result;
    for (const json &placement : input.value("placements", json::array())) {
        // Reverses skillsPlacementJson: "loose" becomes LoosePlacement, and any other text is
        // taken as a leaf id without checking it against names.
        const QString target = skillsText(placement, "target");
        result.placements.append({skillsText(placement, "fileRefId"),
                                  target == QLatin1String("loose") ? Placement(LoosePlacement{})
                                                                   : Placement(ExistingGroupPlacement{target})});
    }
    QHash<QString, RelocateFileMeta> meta;
    for (const json &object : input.value("meta", json::array())) {
        // A file type that is not recognised becomes Other here, whereas skillsItem refuses it.
        RelocateFileMeta entry{skillsText(object, "fileRefId"), skillsText(object, "cardId"),
                               skillsText(object, "filePath"), skillsText(object, "displayName"),
                               fileTypeFromRawValue(skillsText(object, "fileType")).value_or(FileType::Other)};
        // insert() replaces an earlier value, so when two meta objects share a fileRefId the later
        // one counts.
        meta.insert(entry.fileRefId, entry);
    }
    QHash<QString, QString> names;
    const json nameMap = input.value("names", json::object());
    for (auto it = nameMap.begin(); it != nameMap.end(); ++it)
        names.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    json list = json::array();
    for (const AggregationSuggestion &suggestion : RelocateService::suggestions(result, meta, names)) {
        list.push_back({{"id", skillsUtf8(suggestion.id)}, {"cardId", skillsOptional(suggestion.cardId)},
                        {"filePath", skillsUtf8(suggestion.filePath)}, {"displayName", skillsUtf8(suggestion.displayName)},
                        {"fileType", skillsUtf8(fileTypeRawValue(suggestion.fileType))},
                        {"leafId", skillsOptional(suggestion.leafId())},
                        {"targetGroupName", skillsOptional(suggestion.targetGroupName)},
                        {"label", skillsUtf8(RelocateService::relocationLabel(suggestion))}});
    }
    printLine(QString::fromStdString(list.dump()));
    return kExitSuccess;
}

// Understanding and slot are optional parts: each is set only when its key holds an object, so a
// missing key, null or another type leaves it unset.
FileFacts skillsFacts(const json &object)
{
    FileFacts facts;
    facts.id = skillsText(object, "id");
    facts.name = skillsText(object, "name");
    if (object.contains("understanding") && object.at("understanding").is_object()) {
        const json &u = object.at("understanding");
        UnderstandingFacts understanding;
        understanding.purpose = skillsOptionalText(u, "purpose");
        // Topic is plain text, so a missing one becomes an empty string, while purpose, summary
        // and note keep the difference between absent and empty.
        understanding.topic = skillsText(u, "topic");
        understanding.summary = skillsOptionalText(u, "summary");
        understanding.note = skillsOptionalText(u, "note");
        facts.understanding = understanding;
    }
    if (object.contains("slot") && object.at("slot").is_object())
        facts.slot = SlotFacts{skillsText(object.at("slot"), "blockId"), skillsOptionalText(object.at("slot"), "stage")};
    return facts;
}

// Reads an object of strings, such as block names by id. A missing key gives an empty map.
QHash<QString, QString> skillsTextMap(const json &object, const char *key)
{
    QHash<QString, QString> map;
    const json values = object.value(key, json::object());
    for (auto it = values.begin(); it != values.end(); ++it)
        map.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return map;
}

// Rebuilds from JSON what the block-slot service needs to know about the space. The provider and
// the progress callback are not part of this input; skillsSlots adds them afterwards.
BlockSlotContext skillsSlotContext(const json &object)
{
    BlockSlotContext context;
    const json blocks = object.value("blockStages", json::object());
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        QList<BlockConfig::Stage> stages;
        // The stages are appended in the order of the JSON array, so the caller's order is kept.
        for (const json &stage : it.value())
            stages.append(BlockConfig::Stage::fromJson(stage));
        context.blockStages.insert(QString::fromStdString(it.key()), stages);
    }
    const json slots = object.value("slots", json::object());
    for (auto it = slots.begin(); it != slots.end(); ++it)
        context.slots.insert(QString::fromStdString(it.key()),
                             SlotFacts{skillsText(it.value(), "blockId"), skillsOptionalText(it.value(), "stage")});
    const QString scope = skillsText(object, "scopeOrigin", QStringLiteral("unknown"));
    static const QHash<QString, ToolScopeOrigin> kScopes = {{"unknown", ToolScopeOrigin::Unknown},
                                                            {"predicate", ToolScopeOrigin::Predicate},
                                                            {"currentSelection", ToolScopeOrigin::CurrentSelection},
                                                            {"wholeSpace", ToolScopeOrigin::WholeSpace}};
    // QHash::value() would return a default enumerator for an unknown name, so a misspelled scope
    // has to be stopped here. A missing one has already become "unknown", which is valid.
    if (!kScopes.contains(scope))
        throw UsageError(QStringLiteral("unknown scopeOrigin: %1").arg(scope));
    context.scopeOrigin = kScopes.value(scope);
    for (const json &facts : object.value("facts", json::array()))
        context.facts.append(skillsFacts(facts));
    for (const json &facts : object.value("blockReferenceFacts", json::array()))
        context.blockReferenceFacts.append(skillsFacts(facts));
    context.blockNames = skillsTextMap(object, "blockNames");
    context.blockNotes = skillsTextMap(object, "blockNotes");
    context.cardGroups = skillsTextMap(object, "cardGroups");
    // The anchor is read from the context object, so for slots it belongs inside "context" and not
    // at the top level as in organize and relocate.
    context.languageAnchor = skillsAnchor(object);
    return context;
}

// Asks the model for a block-slot proposal and records the progress steps on the way. Errors take
// two routes: a BlockSlotError fails the command, while a ModelProviderError is printed as a
// result together with the progress so far.
int skillsSlots(const QStringList &args)
{
    const ParsedArguments arguments =
        skillsParse(args, "usage: kitctl skills slots [PROVIDER] < {\"blockId\",\"input\"?,\"instruction\"?,\"context\"}",
                    kSkillsProviderOptions);
    const json input = skillsInputJson();
    BlockSlotContext context = skillsSlotContext(input.value("context", json::object()));
    context.provider = skillsProvider(arguments);
    json progress = json::array();
    // The callback writes to progress by reference, so that array must stay alive while the task
    // runs. With done 2 and total 5 it adds {"analyzing":[2,5]}; any other step adds "generating".
    context.slotProgress = [&progress](const SlotProposalProgress &step) {
        if (const auto *analyzing = std::get_if<SlotProposalProgress::Analyzing>(&step.value))
            progress.push_back({{"analyzing", {analyzing->done, analyzing->total}}});
        else
            progress.push_back("generating");
    };
    const QString inputName = skillsText(input, "input", QStringLiteral("unsorted"));
    // Checked before the task starts, because the call below treats everything except "all" as
    // unsorted and would let a typo through.
    if (inputName != QLatin1String("unsorted") && inputName != QLatin1String("all"))
        throw UsageError(QStringLiteral("\"input\" is \"unsorted\" or \"all\""));
    json result;
    try {
        const BlockSlotProposal proposal = waitForTask(BlockSlotService::propose(
            skillsText(input, "blockId"), inputName == QLatin1String("all") ? BlockSlotInput::All : BlockSlotInput::Unsorted,
            skillsOptionalText(input, "instruction"), context));
        // progress is copied into the result only after waitForTask returns, so it includes the
        // steps reported during the run.
        result = {{"proposal", proposal.toJson()}, {"progress", progress}};
    } catch (const BlockSlotError &error) {
        // NotAFlowBlock keeps a code of its own so that callers can tell it apart; the other cases
        // share invalidParams.
        throw CommandError(error.errorCase() == BlockSlotError::Case::NotAFlowBlock ? QStringLiteral("notAFlowBlock")
                                                                                     : QStringLiteral("invalidParams"),
                           error.description());
    } catch (const ModelProviderError &error) {
        // The command still exits with success here, so a caller tells failure by the "error" key
        // in place of "proposal".
        result = {{"error", skillsErrorJson(error)}, {"progress", progress}};
    }
    printLine(QString::fromStdString(result.dump()));
    return kExitSuccess;
}

// Applies a choice of ids to a saved proposal and prints what accepting() returns. Nothing is
// stored, and without --ids the set passed on is empty.
int skillsSlotAccept(const QStringList &args)
{
    const ParsedArguments arguments =
        skillsParse(args, "usage: kitctl skills slot-accept --ids A,B < proposal.json", {QStringLiteral("ids")});
    const QStringList ids = arguments.option(QStringLiteral("ids")).value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const json input = skillsInputJson();
    BlockSlotProposal proposal;
    // fromJson reports bad input by throwing. Turning that into a UsageError names standard input
    // as the source of the problem.
    try {
        proposal = BlockSlotProposal::fromJson(input);
    } catch (const std::exception &error) {
        throw UsageError(QStringLiteral("standard input: %1").arg(QString::fromUtf8(error.what())));
    }
    printLine(QString::fromStdString(proposal.accepting(QSet<QString>(ids.cbegin(), ids.cend())).toJson().dump()));
    return kExitSuccess;
}

int dispatchSkills(const QStringList &args)
{
    // A new command needs an entry here and a line in kSkillsUsage, since the table and the help
    // text are kept separately. The two rename handlers come from skills_rename_commands.h.
    static const Subcommands subcommands = {
        {QStringLiteral("organize"), skillsOrganize},     {QStringLiteral("line"), skillsLine},
        {QStringLiteral("parse"), skillsParseReply},      {QStringLiteral("calibrate"), skillsCalibrate},
        {QStringLiteral("fallback"), skillsFallback},     {QStringLiteral("relocate"), skillsRelocate},
        {QStringLiteral("profiles"), skillsProfiles},     {QStringLiteral("suggestions"), skillsSuggestions},
        {QStringLiteral("slots"), skillsSlots},           {QStringLiteral("slot-accept"), skillsSlotAccept},
        {QStringLiteral("rename-line"), skillsRenameLine},
        {QStringLiteral("rename-parse"), skillsRenameParse},
    };
    // The rename usage replaces the %1 in kSkillsUsage. The joined text is static, so the pointer
    // from c_str() stays valid for as long as the dispatcher may use it.
    static const std::string usage =
        QString::fromUtf8(kSkillsUsage).arg(QString::fromUtf8(kSkillsRenameUsage)).toStdString();
    return dispatchSubcommand("skills", usage.c_str(), subcommands, args);
}

// A namespace-scope object whose constructor runs during static initialization, so the command is
// registered without a call from elsewhere.
const Registrar skillsCommand({"skills", "AI skills: organize, calibration, relocation, block slots and renaming",
                               dispatchSkills});

} // namespace

} // namespace zelvo::kitctl
