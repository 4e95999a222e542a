// `kitctl agent context|read`: the space frozen for one agent run, and the read tools answering from it. Both read a
// fixture of a frozen space on standard input (agent_fixture.h).

#include "tools/kitctl/kitctl.h"

#include "tools/kitctl/agent_fixture.h"

#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/database/card_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo::kitctl {

namespace {

// Both texts end in a line break, which agentRead trims off before it throws one as an error.
const char *const kAgentContextUsage = "usage: kitctl agent context < fixture.json\n";
const char *const kAgentReadUsage = "usage: kitctl agent read --tool ID [--params JSON] < fixture.json\n";

// Keeps missing text apart from empty text in the output: nullopt prints as null, an empty string
// as "".
nlohmann::json agentJsonText(const std::optional<QString> &text)
{
    return text ? nlohmann::json(text->toStdString()) : nlohmann::json(nullptr);
}

nlohmann::json agentSlotJson(const SlotFacts &slot)
{
    // nlohmann::json makes an object of a braced list when each element is a pair that starts with
    // a string. An element of any other form would turn the whole value into an array.
    return {{"blockId", slot.blockId.toStdString()}, {"stage", agentJsonText(slot.stage)}};
}

nlohmann::json agentGroupJson(const GroupProjection &group)
{
    // Made as an array explicitly, because a default nlohmann::json is null: a group without
    // stages must print [] and not null. The other lists in these functions start the same way.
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

// Purpose, summary and note can be null in the output; topic is plain text and prints as "" when
// empty.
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
    // Records appear by id alone, in the order of the context; their paths, status and times are
    // not printed.
    nlohmann::json records = nlohmann::json::array();
    for (const FileRefRecord &record : context.records)
        records.push_back(record.id.toStdString());
    // nlohmann::json keeps object members ordered by key, so the order in which the source map is
    // walked does not show in the output.
    nlohmann::json understandings = nlohmann::json::object();
    for (auto it = context.understandings.cbegin(); it != context.understandings.cend(); ++it)
        understandings[it.key().toStdString()] = agentUnderstandingJson(it.value());
    nlohmann::json groups = nlohmann::json::array();
    for (const GroupProjection &group : context.groups)
        groups.push_back(agentGroupJson(group));
    nlohmann::json ungrouped = nlohmann::json::array();
    for (const QString &id : context.ungroupedRefIds)
        ungrouped.push_back(id.toStdString());
    // Here a key leads to a list of slots, while in `slots` below it leads to a single one; both
    // use the same form for a slot.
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

int agentContext(const QStringList &args)
{
    // The result is dropped because the command takes no options. The call is still needed to
    // check the arguments before standard input is read.
    parseArguments(args, {QString::fromLatin1(kAgentContextUsage), {}, {}, 0, 0, DatabaseUse::None});
    // Reading has to happen inside the body, since a StrictJsonError thrown outside it would not
    // be printed as JSON.
    return agentReportingStrictErrors([] {
        printLine(agentContextJson(agentFixtureContext(agentReadFixture())).dump());
        return kExitSuccess;
    });
}

// Runs one read tool against the fixture and prints its text along with what the tool reports
// about it. A missing --tool is a usage error, thrown outside the wrapper; an unknown one is
// printed as an error object.
int agentRead(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(kAgentReadUsage), {"tool", "params"}, {}, 0, 0, DatabaseUse::None});
    const std::optional<QString> toolId = arguments.option(QStringLiteral("tool"));
    if (!toolId)
        throw UsageError(QString::fromLatin1(kAgentReadUsage).trimmed());
    // Capturing by reference is sound because the body runs before this call returns.
    return agentReportingStrictErrors([&] {
        // The loop's order: the tool by its id, then its parameters.
        const ReadTool *tool = ReadToolRegistry::builtins().tool(*toolId);
        if (!tool) {
            // Collects the ids on the menu so that the message shows the choices: with tools a and
            // b, asking for x gives: no read tool "x" (a/b).
            QStringList ids;
            for (const ReadToolMetadata &metadata : ReadToolRegistry::builtins().menu())
                ids.append(metadata.id);
            // Uses the same three members as a strict-JSON error, with an empty path, so one
            // reader can handle both. The two-argument form of arg() fills both places in one
            // pass, so a "%2" inside the tool id stays as typed.
            printError({{"error",
                         {{"kind", "unknownTool"},
                          {"path", ""},
                          {"description", QStringLiteral("no read tool \"%1\" (%2)")
                                              .arg(*toolId, ids.join(QLatin1Char('/')))
                                              .toStdString()}}}});
            return kExitFailure;
        }
        // Without --params the tool gets an empty object. The parameters are parsed before the
        // fixture, so when both are faulty the fault in the parameters is the one that shows.
        const ToolParams params{
            JSONValue::fromJsonText(arguments.option(QStringLiteral("params")).value_or(QStringLiteral("{}")).toUtf8())};
        const ReadContext context = agentFixtureContext(agentReadFixture());
        const ReadToolResult result = tool->result(params, context);
        // Has to follow result(), because the disclosed ids are worked out from the text that the
        // tool returned.
        const QSet<QString> disclosed = tool->disclosedRefIds(params, result.text);
        // The iteration order of a QSet is not fixed and may change between runs. Passing the ids
        // through agentJsonStrings sorts them, so equal results print equally.
        printLine(nlohmann::json{{"text", result.text.toStdString()},
                                 {"undetermined", agentJsonStrings(QStringList(result.undeterminedRefIds.cbegin(),
                                                                               result.undeterminedRefIds.cend()))},
                                 {"disclosed", agentJsonStrings(QStringList(disclosed.cbegin(), disclosed.cend()))},
                                 {"sendsContent", tool->sendsContent(params)}}
                      .dump());
        return kExitSuccess;
    });
}

// These objects connect the verbs to their handlers when they are constructed; no other code here
// refers to the two functions.
const SubcommandRegistrar agentContextVerb("agent", "context", agentContext);
const SubcommandRegistrar agentReadVerb("agent", "read", agentRead);

} // namespace

} // namespace zelvo::kitctl
