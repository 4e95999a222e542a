// `kitctl group name suggest|parse`, `kitctl group summary generate|parse` and `kitctl agent trace`: the group name
// and summary skills without a window, and the lines an agent command's trace is logged as. JSON in and out.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"

#include "kit/agent/agent_step.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/canonical_language.h"
#include "kit/base/json_nesting.h"
#include "kit/base/task_wait.h"
#include "kit/coordinator/core/agent_trace_log.h"
#include "kit/skills/group_summary_skill.h"
#include "kit/skills/smart_group_name_skill.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// One text for the whole group command: the dispatchers and every verb's parser receive it, so a
// change to a verb's options has to be made here as well.
const char *const kGroupUsage =
    "usage: kitctl group name suggest --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N] "
    "< context.json\n"
    "       kitctl group name parse [--language zh-Hans|en] < reply\n"
    "       kitctl group summary generate --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N] "
    "< input.json\n"
    "       kitctl group summary parse < reply\n";

// Options shared by the two verbs that call a model. The parser only learns that they may be
// given; that the first three must be given is checked in groupCliProvider.
const QStringList kGroupCliProviderOptions = {QStringLiteral("base-url"), QStringLiteral("model"),
                                              QStringLiteral("key-env"), QStringLiteral("profile"),
                                              QStringLiteral("timeout-ms")};

// Reads up to the end of input, so a command waits until its caller closes the pipe. The stream
// buffer iterators keep spaces and line breaks, which formatted reading would drop.
std::string groupCliStandardInput()
{
    return std::string{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
}

json groupCliJsonInput()
{
    const std::string input = groupCliStandardInput();
    // Nesting is checked on the raw text, so a document that goes too deep is refused before a
    // value is built from it.
    if (!jsonNestingWithin(input))
        throw UsageError(QStringLiteral("standard input: ") + jsonNestingRefusal());
    // With exceptions turned off, malformed text gives a discarded value, which is not an object.
    // Empty input, broken syntax and a top-level array therefore all end in the same usage error.
    const json parsed = json::parse(input, nullptr, false);
    if (!parsed.is_object())
        throw UsageError(QStringLiteral("standard input holds a JSON object"));
    return parsed;
}

// A missing key and an explicit null both mean "not given", while an empty string counts as given
// and is returned as such. Any other type is refused instead of converted: a 5 where text is due
// raises a usage error.
std::optional<QString> groupCliOptionalText(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw UsageError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

CanonicalLanguage groupCliAnchor(const std::optional<QString> &raw)
{
    // A missing value stands for zh-Hans. The message below reads raw without a test, which relies
    // on that default being a known language: only a value that was really given can fail. If the
    // default changes, it must stay one that the lookup accepts.
    const std::optional<CanonicalLanguage> anchor = canonicalLanguageFromRawValue(raw.value_or(QStringLiteral("zh-Hans")));
    if (!anchor)
        throw UsageError(QStringLiteral("unknown language: %1 (zh-Hans or en)").arg(*raw));
    return *anchor;
}

/// An error as `ai complete` prints it.
json groupCliError(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ModelProviderError &error) {
        // When the error names a defect in the response, the defect's token takes the place of the
        // free detail text, so a caller can compare "detail" with fixed words.
        return {{"case", ModelProviderError::caseName(error.errorCase()).toStdString()},
                {"detail", error.defect() ? responseDefectToken(*error.defect()).toStdString()
                                          : error.detail().toStdString()},
                {"description", std::string(error.what())}};
    } catch (const std::exception &error) {
        // Other failures keep the same three keys with an empty "detail", so readers need no
        // second format.
        return {{"case", "other"}, {"detail", ""}, {"description", std::string(error.what())}};
    }
}

// Common parsing for the group verbs: no flags, no positional arguments (the two zeros are the
// least and the most allowed) and no database. All input beyond the options comes through standard
// input.
ParsedArguments groupCliParse(const QStringList &args, QStringList options)
{
    return parseArguments(args, {QString::fromUtf8(kGroupUsage), std::move(options), {}, 0, 0, DatabaseUse::None});
}

std::shared_ptr<ModelProvider> groupCliProvider(const ParsedArguments &arguments)
{
    // Checked in this order, and only the first missing option is named. With neither a model nor
    // a key variable given, the message speaks of --model.
    for (const char *name : {"base-url", "model", "key-env"}) {
        if (!arguments.option(QLatin1String(name)))
            throw UsageError(QStringLiteral("--%1 is required").arg(QLatin1String(name)));
    }
    return providerFromOptions(arguments, QString(), true);
}

int groupNameSuggest(const QStringList &args)
{
    const ParsedArguments arguments = groupCliParse(args, kGroupCliProviderOptions);
    // The provider is built before standard input is read, so a missing option is reported at once
    // and not after waiting for input.
    const std::shared_ptr<ModelProvider> provider = groupCliProvider(arguments);
    const json input = groupCliJsonInput();
    SmartGroupNameSkill::Context context;
    context.spaceName = groupCliOptionalText(input, "spaceName").value_or(QString());
    context.currentName = groupCliOptionalText(input, "currentName").value_or(QString());
    context.note = groupCliOptionalText(input, "note");
    context.languageAnchor = groupCliAnchor(groupCliOptionalText(input, "anchor"));
    // A missing "memberLines" means no members. Unlike the text fields, an explicit null is
    // refused, because value() falls back to the default only when the key is absent.
    const json lines = input.value("memberLines", json::array());
    if (!lines.is_array())
        throw UsageError(QStringLiteral("\"memberLines\" is an array of strings"));
    for (const json &line : lines) {
        if (!line.is_string())
            throw UsageError(QStringLiteral("\"memberLines\" is an array of strings"));
        context.memberLines << QString::fromStdString(line.get<std::string>());
    }
    context.provider = provider;
    json result;
    // From here on a failure is a result: it is printed as {"error":{…}} on standard output and
    // the status stays 0. Mistakes in the input were thrown above, outside the try, and end the
    // command with a usage error. Callers must look for the "error" key and not rely on the
    // status.
    try {
        result = {{"name", waitForTask(SmartGroupNameSkill().suggestName(std::move(context))).toStdString()}};
    } catch (...) {
        result = {{"error", groupCliError(std::current_exception())}};
    }
    printLine(QString::fromStdString(result.dump()));
    return kExitSuccess;
}

int groupNameParse(const QStringList &args)
{
    const ParsedArguments arguments = groupCliParse(args, {QStringLiteral("language")});
    // Goes through the same lookup as the anchor, so an unknown language is refused and a missing
    // one means zh-Hans. With "en" the result is English; whatever else the lookup accepts becomes
    // simplified Chinese.
    const LLMOutputLanguage language = groupCliAnchor(arguments.option(QStringLiteral("language")))
            == CanonicalLanguage::English
        ? LLMOutputLanguage::English
        : LLMOutputLanguage::SimplifiedChinese;
    const std::optional<QString> name =
        SmartGroupNameSkill::parse(QString::fromStdString(groupCliStandardInput()), language);
    // A reply that gives no name is an answer too: it prints {"name":null} with status 0. Both
    // branches are wrapped in json because the conditional needs one common type.
    printLine(QString::fromStdString(json{{"name", name ? json(name->toStdString()) : json(nullptr)}}.dump()));
    return kExitSuccess;
}

int groupSummaryGenerate(const QStringList &args)
{
    const ParsedArguments arguments = groupCliParse(args, kGroupCliProviderOptions);
    const std::shared_ptr<ModelProvider> provider = groupCliProvider(arguments);
    const json input = groupCliJsonInput();
    QList<GroupSummarySkill::Member> members;
    const json given = input.value("members", json::array());
    if (!given.is_array())
        throw UsageError(QStringLiteral("\"members\" is an array of {\"name\",\"aiSummary\"?}"));
    for (const json &member : given) {
        if (!member.is_object())
            throw UsageError(QStringLiteral("\"members\" is an array of {\"name\",\"aiSummary\"?}"));
        // A missing name becomes empty text, but a missing summary stays absent, so the skill can
        // tell "none" from "empty". {"name":"Plans"} gives "Plans" and no summary.
        members.append({groupCliOptionalText(member, "name").value_or(QString()),
                        groupCliOptionalText(member, "aiSummary")});
    }
    // There is no try here, unlike in groupNameSuggest, because the skill hands back its failure
    // inside the outcome. The group name and anchor are read while the arguments are evaluated, so
    // a wrong type or language still throws before the skill starts.
    const GroupSummarySkill::Outcome outcome = waitForTask(GroupSummarySkill().generateReportingFailure(
        groupCliOptionalText(input, "groupName").value_or(QString()), members, provider,
        groupCliAnchor(groupCliOptionalText(input, "anchor"))));
    // Both keys are printed in every case, with null for the one that does not apply.
    const json result{{"summary", outcome.summary ? json(outcome.summary->toStdString()) : json(nullptr)},
                      {"failure", outcome.failure ? groupCliError(outcome.failure) : json(nullptr)}};
    printLine(QString::fromStdString(result.dump()));
    return kExitSuccess;
}

int groupSummaryParse(const QStringList &args)
{
    // The result is not needed. The call is there to refuse stray options and arguments before
    // input is read.
    groupCliParse(args, {});
    const std::optional<QString> summary = GroupSummarySkill::parse(QString::fromStdString(groupCliStandardInput()));
    printLine(QString::fromStdString(json{{"summary", summary ? json(summary->toStdString()) : json(nullptr)}}.dump()));
    return kExitSuccess;
}

int dispatchGroup(const QStringList &args)
{
    // The tables are static, so they are built once, and the lambdas below can use the two verb
    // tables without capturing them.
    static const Subcommands nameVerbs = {{QStringLiteral("suggest"), groupNameSuggest},
                                          {QStringLiteral("parse"), groupNameParse}};
    static const Subcommands summaryVerbs = {{QStringLiteral("generate"), groupSummaryGenerate},
                                             {QStringLiteral("parse"), groupSummaryParse}};
    static const Subcommands subcommands = {
        {QStringLiteral("name"),
         [](const QStringList &rest) { return dispatchSubcommand("group name", kGroupUsage, nameVerbs, rest); }},
        {QStringLiteral("summary"),
         [](const QStringList &rest) { return dispatchSubcommand("group summary", kGroupUsage, summaryVerbs, rest); }},
    };
    return dispatchSubcommand("group", kGroupUsage, subcommands, args);
}

/// {"utterance","outcome","steps":[{"index","toolId","paramsJSON","resultText","sendsContent"}]} → the lines.
int agentTrace(const QStringList &args)
{
    // Gives its own usage line, since this verb belongs to "agent" and the group text would
    // mislead. As with the group verbs, arguments are checked before input is read.
    parseArguments(args, {QStringLiteral("usage: kitctl agent trace < trace.json"), {}, {}, 0, 0, DatabaseUse::None});
    const json input = groupCliJsonInput();
    QList<AgentStep> steps;
    const json given = input.value("steps", json::array());
    if (!given.is_array())
        throw UsageError(QStringLiteral("\"steps\" is an array of objects"));
    for (const json &entry : given) {
        if (!entry.is_object())
            throw UsageError(QStringLiteral("\"steps\" is an array of objects"));
        AgentStep step;
        // The type is tested first because value() would otherwise turn 2.5 into 2 without a word,
        // or raise the JSON library's own error for text instead of a usage error.
        if (entry.contains("index") && !entry.at("index").is_number_integer())
            throw UsageError(QStringLiteral("\"index\" is an integer"));
        // The default is the step's position counted from 1, whatever indexes came before: for
        // [{"index":7},{}] the steps get 7 and 2. Given indexes are not checked for order or
        // repeats.
        step.index = entry.value("index", int(steps.size() + 1));
        step.toolId = groupCliOptionalText(entry, "toolId").value_or(QString());
        // This is text that holds JSON, not a nested object. It is passed on unparsed, and an
        // object given in its place is refused.
        step.paramsJSON = groupCliOptionalText(entry, "paramsJSON").value_or(QStringLiteral("{}"));
        step.resultText = groupCliOptionalText(entry, "resultText").value_or(QString());
        if (entry.contains("sendsContent") && !entry.at("sendsContent").is_boolean())
            throw UsageError(QStringLiteral("\"sendsContent\" is a boolean"));
        step.sendsContent = entry.value("sendsContent", false);
        steps.append(step);
    }
    // The lines go out as one JSON array of strings, so a line break inside a line is escaped and
    // the output remains a single line.
    json lines = json::array();
    for (const QString &line :
         agentTraceLines(groupCliOptionalText(input, "utterance").value_or(QString()),
                         groupCliOptionalText(input, "outcome").value_or(QString()), steps))
        lines.push_back(line.toStdString());
    printLine(QString::fromStdString(lines.dump()));
    return kExitSuccess;
}

// Nothing uses this object by name. Constructing it is what ties the word "group" to
// dispatchGroup.
const Registrar groupCommand({"group", "a group's AI name suggestion and summary, and reading their replies",
                              dispatchGroup});
// Adds a single verb to "agent" instead of defining a whole command.
const SubcommandRegistrar agentTraceVerb("agent", "trace", agentTrace);

} // namespace

} // namespace zelvo::kitctl
