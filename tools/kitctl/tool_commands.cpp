// `kitctl tool …`: the agent's write tools without a window, JSON in and out: the registry (list, menu), how a JSON
// value is read, the keyword search's compile and rank, and one run of a tool on a frozen context. A run prints
// {"result":…} or, when the tool refuses, {"error":{"kind":"decoding"|"command"|"provider",…}} and exits 1.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"
#include "tools/kitctl/tool_result_json.h"
#include "tools/kitctl/tool_run_input.h"

#include "kit/agent/file_predicate_json.h"
#include "kit/agent/json_value.h"
#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/task_wait.h"
#include "kit/tools/command_error.h"
#include "kit/tools/keyword_search_compiler.h"
#include "kit/tools/search_tool.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::ordered_json;

// Shared by the `tool` and `tool keywords` dispatchers, so one text covers both levels. The single
// commands pass a shorter line of their own to toolParse.
const char *const kToolUsage =
    "usage: kitctl tool list\n"
    "       kitctl tool menu\n"
    "       kitctl tool json < value\n"
    "       kitctl tool keywords compile QUERY...\n"
    "       kitctl tool keywords rank [--query Q] < {\"ids\"?,\"facts\"}\n"
    "       kitctl tool run ID [PROVIDER] < {\"ids\",\"params\",\"context\":{facts, groupMembers, groupCollapsed,\n"
    "           scopeOrigin, languageAnchor, calendarBlockIds, blockStages, slots, now, blockNames, blockNotes,\n"
    "           cardGroups, blockReferenceFacts, spaceName}}\n"
    "  PROVIDER: --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N]\n";

// The options `tool run` accepts for its provider. They are declared to the parser here and read
// by providerFromOptions, so the names must agree with what that function looks up.
const QStringList kToolProviderOptions = {QStringLiteral("base-url"), QStringLiteral("model"),
                                          QStringLiteral("key-env"), QStringLiteral("profile"),
                                          QStringLiteral("timeout-ms")};

std::string toolUtf8(const QString &text)
{
    return text.toStdString();
}

// Reads to the end of the input. The iterators work on the stream's buffer, so white space is
// kept, which formatted reading would drop.
QByteArray toolStandardInput()
{
    return QByteArray::fromStdString(
        std::string{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()});
}

// Parses arguments for a command that uses no database. The defaults allow no positional arguments
// and no options, so a command that only passes its usage line rejects extra ones.
ParsedArguments toolParse(const QStringList &args, const QString &usage, QStringList valueOptions = {},
                          qsizetype minPositional = 0, qsizetype maxPositional = 0)
{
    CommandSpec spec;
    spec.usage = usage;
    spec.valueOptions = std::move(valueOptions);
    spec.minPositional = minPositional;
    spec.maxPositional = maxPositional;
    spec.database = DatabaseUse::None;
    return parseAndOpen(args, spec).arguments;
}

/// Prints the refusal of a run on standard output, as its answer, and gives the failing status.
int toolPrintError(ordered_json error)
{
    printLine(ordered_json{{"error", std::move(error)}}.dump());
    return kExitFailure;
}

// The switch has no default, which lets the compiler warn when a case is added to JSONValue. Such
// a case needs a name here, because reaching the end of the function is undefined behaviour.
QString toolValueCaseName(JSONValue::Case valueCase)
{
    switch (valueCase) {
    case JSONValue::Case::Null:
        return QStringLiteral("null");
    case JSONValue::Case::Bool:
        return QStringLiteral("bool");
    case JSONValue::Case::Int:
        return QStringLiteral("int");
    case JSONValue::Case::Double:
        return QStringLiteral("double");
    case JSONValue::Case::String:
        return QStringLiteral("string");
    case JSONValue::Case::Array:
        return QStringLiteral("array");
    case JSONValue::Case::Object:
        return QStringLiteral("object");
    }
    Q_UNREACHABLE();
    return QString();
}

int toolList(const QStringList &args)
{
    toolParse(args, QStringLiteral("usage: kitctl tool list"));
    ordered_json tools = ordered_json::array();
    // Walks the registry in menu order and prints that order unchanged. The schema is embedded as
    // a text, not as nested JSON, so a reader has to parse it a second time.
    for (const ToolMetadata &m : ToolRegistry::builtins().menu()) {
        tools.push_back(ordered_json{{"id", toolUtf8(m.id)},
                                     {"displayName", toolUtf8(m.displayName)},
                                     {"summary", toolUtf8(m.summary)},
                                     {"effect", toolUtf8(effectRawValue(m.effect))},
                                     {"wholeSpaceOnly", m.wholeSpaceOnly},
                                     {"requiresCurrentSelectionWhenAvailable", m.requiresCurrentSelectionWhenAvailable},
                                     {"sendsContentToProvider", m.sendsContentToProvider},
                                     {"languageAnchorExempt", m.languageAnchorExempt},
                                     {"blockTargeted", m.blockTargeted},
                                     {"schema", toolUtf8(m.paramSchema.text())}});
    }
    printLine(ordered_json{{"tools", tools}}.dump(2));
    return kExitSuccess;
}

int toolMenu(const QStringList &args)
{
    toolParse(args, QStringLiteral("usage: kitctl tool menu"));
    printLine(ToolRegistry::builtins().menuText());
    return kExitSuccess;
}

int toolJson(const QStringList &args)
{
    toolParse(args, QStringLiteral("usage: kitctl tool json < value"));
    try {
        // Prints both the case the reader chose and the value encoded again, so a change made by
        // reading shows up. For the input `true` the case is "bool".
        const JSONValue value = JSONValue::fromJsonText(toolStandardInput());
        printLine(ordered_json{{"case", toolUtf8(toolValueCaseName(value.valueCase()))}, {"json", value.toJson()}}
                      .dump());
    } catch (const StrictJsonError &error) {
        // Bad input is this command's answer, so it is printed on standard output with a failing
        // status and not thrown as a usage error.
        return toolPrintError(decodingErrorJson(error));
    }
    return kExitSuccess;
}

int toolKeywordsCompile(const QStringList &args)
{
    // At least one word is needed; the -1 is passed as the upper bound so that a query may have
    // many words.
    const ParsedArguments arguments =
        toolParse(args, QStringLiteral("usage: kitctl tool keywords compile QUERY..."), {}, 1, -1);
    // Words are joined by single spaces, so `compile a b` and `compile "a b"` give the same query.
    const QString query = arguments.positional.join(u' ');
    ordered_json tokens = ordered_json::array();
    for (const QString &token : KeywordSearchCompiler::tokens(query))
        tokens.push_back(toolUtf8(token));
    // The compiler may give no predicate for a query. That is printed as null and is not an error;
    // the tokens beside it help to see why.
    const std::optional<FilePredicate> predicate = KeywordSearchCompiler::compile(query);
    printLine(ordered_json{{"tokens", tokens},
                           {"predicate", predicate ? ordered_json(FilePredicateJson::encode(*predicate))
                                                   : ordered_json(nullptr)}}
                  .dump());
    return kExitSuccess;
}

int toolKeywordsRank(const QStringList &args)
{
    const ParsedArguments arguments = toolParse(
        args, QStringLiteral("usage: kitctl tool keywords rank [--query Q] < {\"ids\"?,\"facts\"}"),
        {QStringLiteral("query")});
    nlohmann::json document;
    try {
        document = toolInputDocument(toolStandardInput());
    } catch (const StrictJsonError &error) {
        return toolPrintError(decodingErrorJson(error));
    }
    // Only the facts are required. Checking for an array here means the loop below can index it.
    if (!document.is_object() || !document.contains("facts") || !document.at("facts").is_array())
        throw UsageError(QStringLiteral("standard input: expected {\"ids\"?,\"facts\":[…]}"));
    // Unknown keys are refused because a misspelt "ids" would otherwise count as absent, and every
    // file in the facts would be ranked in silence.
    for (auto it = document.begin(); it != document.end(); ++it)
        if (it.key() != "ids" && it.key() != "facts")
            throw UsageError(QStringLiteral("standard input: %1: unknown key").arg(QString::fromStdString(it.key())));
    std::vector<FileFacts> facts;
    // The index goes into the path given to the reader, so a problem in the second entry can be
    // reported at facts[1].
    for (std::size_t i = 0; i < document.at("facts").size(); ++i)
        facts.push_back(toolFileFacts(document.at("facts")[i], QStringLiteral("facts[%1]").arg(i)));
    QSet<QString> ids;
    if (document.contains("ids")) {
        // The same reader as a run's ids.
        ids = toolRunInput(nlohmann::json{{"ids", document.at("ids")}}).ids;
    } else {
        // Without "ids" every file with facts is a candidate. The set drops repeated ids.
        for (const FileFacts &fact : facts)
            ids.insert(fact.id);
    }
    ordered_json ranked = ordered_json::array();
    // A missing --query is passed on as no value, which stays distinct from an empty text.
    for (const QString &id : SearchTool::rank(ids, facts, arguments.option(QStringLiteral("query"))))
        ranked.push_back(toolUtf8(id));
    printLine(ordered_json{{"ranked", ranked}}.dump());
    return kExitSuccess;
}

int toolKeywords(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("compile"), toolKeywordsCompile},
        {QStringLiteral("rank"), toolKeywordsRank},
    };
    return dispatchSubcommand("tool keywords", kToolUsage, subcommands, args);
}

// Reads the whole input before the tool is looked up, so malformed input is reported even when the
// id is unknown too. Refusals become JSON answers; wrong options are left to the parser.
int toolRun(const QStringList &args)
{
    const ParsedArguments arguments =
        toolParse(args, QStringLiteral("usage: kitctl tool run ID [PROVIDER] < {\"ids\",\"params\",\"context\"}"),
                  kToolProviderOptions, 1, 1);
    const QString id = arguments.positional.first();
    ToolRunInput input;
    try {
        input = toolRunInput(toolInputDocument(toolStandardInput()));
    } catch (const StrictJsonError &error) {
        return toolPrintError(decodingErrorJson(error));
    }
    // The provider comes from the command line and is put into the context after the JSON has been
    // read, so it replaces whatever the reader left there.
    input.context.provider = providerFromOptions(arguments, QString());
    const std::shared_ptr<const Tool> tool = ToolRegistry::builtins().tool(id);
    // The qualified name is the tools' own error type; the plain name CommandError in this
    // namespace belongs to the command line.
    if (!tool)
        return toolPrintError(commandErrorJson(zelvo::CommandError::unknownTool(id)));
    try {
        // Waits for the task on this thread, inside the try block so that a failure of the tool
        // reaches the handlers below. The input's parts are moved into the call and must not be
        // used afterwards.
        const SkillResult result =
            waitForTask(tool->run(std::move(input.ids), std::move(input.params), std::move(input.context)));
        printLine(ordered_json{{"result", skillResultJson(result)}}.dump());
    } catch (const StrictJsonError &error) {
        return toolPrintError(decodingErrorJson(error));
    } catch (const zelvo::CommandError &error) {
        return toolPrintError(commandErrorJson(error));
    } catch (const ModelProviderError &error) {
        // The case name gives scripts something stable to test, while the description carries the
        // error's own message.
        return toolPrintError(ordered_json{{"kind", "provider"},
                                           {"case", toolUtf8(ModelProviderError::caseName(error.errorCase()))},
                                           {"description", error.what()}});
    }
    return kExitSuccess;
}

// The table is built on the first call and kept. `keywords` leads to a second dispatcher, which
// picks `compile` or `rank` from the next argument.
int dispatchTool(const QStringList &args)
{
    static const Subcommands subcommands = {
        {QStringLiteral("list"), toolList},         {QStringLiteral("menu"), toolMenu},
        {QStringLiteral("json"), toolJson},         {QStringLiteral("keywords"), toolKeywords},
        {QStringLiteral("run"), toolRun},
    };
    return dispatchSubcommand("tool", kToolUsage, subcommands, args);
}

const Registrar toolCommand({"tool", "the agent's write tools: registry, menu, JSON values, keyword search and runs",
                             dispatchTool});

} // namespace

} // namespace zelvo::kitctl
