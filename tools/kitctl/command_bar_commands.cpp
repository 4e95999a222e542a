// `kitctl command …`: the command bar's core without a window, JSON in and out.
//   command preview [PROVIDER] < {"decision", "records"?, "selection"?, "utterance"?, "selectedBlockId"?, "context"?}
//       runs the command pipeline on a frozen space and prints {"produced":{…}} or, for a refusal or a tool's
//       failure, {"error":{"case","text"}} with the failing status. Nothing is applied.
//   command humanize < {"kind","case",…} prints the sentence the command bar shows for that failure.
//   command log-unsupported --utterance U --reason R [--now T] appends to the data folder's unsupported-events log.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"
#include "kit/command_bar/produced_json.h"
#include "tools/kitctl/tool_result_json.h"
#include "tools/kitctl/tool_run_input.h"

#include "kit/agent/router_error.h"
#include "kit/agent/strict_json_error.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/clock.h"
#include "kit/base/task_wait.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_gate_error.h"
#include "kit/command_bar/command_pipeline.h"
#include "kit/command_bar/unsupported_event_log.h"
#include "kit/tools/command_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

using nlohmann::ordered_json;

// The braces describe the JSON documents that preview and humanize read from standard input;
// log-unsupported takes its values from options.
const char *const kCommandBarUsage =
    "usage: kitctl command preview [PROVIDER] < {\"decision\",\"records\"?:[{\"id\",\"path\",\"type\"?,\"mtime\"?,\n"
    "           \"understanding\"?,\"slot\"?}],\"selection\"?,\"utterance\"?,\"selectedBlockId\"?,\"context\"?:{groupMembers,\n"
    "           groupCollapsed, languageAnchor, calendarBlockIds, blockStages, slots, now, blockNames, blockNotes,\n"
    "           cardGroups, spaceName}}\n"
    "       kitctl command humanize < {\"kind\":\"router\"|\"command\"|\"gate\"|\"provider\"|\"other\",\"case\"?,\n"
    "           \"toolId\"?,\"reason\"?,\"selectedBlockName\"?,\"message\"?,\"detail\"?}\n"
    "       kitctl command log-unsupported --utterance U --reason R [--now ISO-8601]\n"
    "  PROVIDER: --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N]\n";

// PROVIDER in the usage stands for these options, not for a positional argument. commandPreview
// allows them while parsing and later hands the parsed result to providerFromOptions.
const QStringList kCommandProviderOptions = {QStringLiteral("base-url"), QStringLiteral("model"),
                                             QStringLiteral("key-env"), QStringLiteral("profile"),
                                             QStringLiteral("timeout-ms")};

// With DatabaseUse::None these subcommands need no --db, so of the invocation only the arguments
// are kept.
ParsedArguments commandBarParse(const QStringList &args, const char *usage, QStringList valueOptions = {})
{
    CommandSpec spec;
    spec.usage = QString::fromLatin1(usage);
    spec.valueOptions = std::move(valueOptions);
    spec.database = DatabaseUse::None;
    return parseAndOpen(args, spec).arguments;
}

// Reads until the end of input, so a caller that keeps the pipe open keeps the command waiting.
// The bytes are passed on undecoded to toolInputDocument.
QByteArray commandBarStandardInput()
{
    return QByteArray::fromStdString(
        std::string{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()});
}

// dump() throws on strings that are not UTF-8, which is the encoding toStdString() gives.
std::string commandBarUtf8(const QString &text)
{
    return text.toStdString();
}

/// The optional string member `key`, or a usage error naming it.
std::optional<QString> commandBarString(const nlohmann::json &document, const char *key)
{
    // Only a missing key counts as absent. A key that is present with null is refused like a
    // number would be, so {"utterance":null} is a usage error.
    if (!document.contains(key))
        return std::nullopt;
    if (!document.at(key).is_string())
        throw UsageError(QStringLiteral("standard input: %1: expected a string").arg(QString::fromLatin1(key)));
    return QString::fromStdString(document.at(key).get<std::string>());
}

/// The frozen space of a preview: the records and selection as given, everything else read like a tool run's context.
ResolveContext commandBarResolveContext(const nlohmann::json &document)
{
    // The value() calls below fall back to defaults without a word, so a misspelt "selecton" would
    // give a preview with nothing selected. Refusing unknown keys prevents that. "decision" is
    // listed because the whole document comes in here, although commandPreview reads that member
    // itself.
    static const std::set<std::string> known = {"decision", "records", "selection", "utterance", "selectedBlockId",
                                                "context"};
    for (auto it = document.begin(); it != document.end(); ++it)
        if (!known.count(it.key()))
            throw UsageError(QStringLiteral("standard input: %1: unknown key").arg(QString::fromStdString(it.key())));
    const nlohmann::json contextJson = document.value("context", nlohmann::json::object());
    // Empty ids and params are supplied so that the reader of tool runs can parse the context
    // alone. A context thus means the same here as in a tool run, and a document without one is
    // read as an empty object.
    const ToolRunInput frozen =
        toolRunInput(nlohmann::json{{"ids", nlohmann::json::array()}, {"params", nlohmann::json::object()},
                                    {"context", contextJson}});
    ResolveContext context;
    // A field that toolRunInput reads reaches the pipeline only if it is copied here, so a new
    // context field needs its own line.
    context.spaceName = frozen.context.spaceName;
    context.groupMembers = frozen.context.groupMembers;
    context.groupCollapsed = frozen.context.groupCollapsed;
    context.languageAnchor = frozen.context.languageAnchor;
    context.calendarBlockIds = frozen.context.calendarBlockIds;
    context.blockStages = frozen.context.blockStages;
    context.slots = frozen.context.slots;
    context.now = frozen.context.now;
    context.blockNames = frozen.context.blockNames;
    context.blockNotes = frozen.context.blockNotes;
    context.cardGroups = frozen.context.cardGroups;

    const nlohmann::json records = document.value("records", nlohmann::json::array());
    if (!records.is_array())
        throw UsageError(QStringLiteral("standard input: records: expected an array"));
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Names the element in error messages, counted from zero: the third record is
        // "records[2]".
        const QString where = QStringLiteral("records[%1]").arg(i);
        // The object test comes before the lookup, so a bare string or number in the list ends in
        // the same message as an object without a path. A path that is not a string is refused
        // inside commandBarString.
        const std::optional<QString> path = records[i].is_object() ? commandBarString(records[i], "path") : std::nullopt;
        if (!path)
            throw UsageError(QStringLiteral("standard input: %1: expected an object with a \"path\"").arg(where));
        const FileFacts facts = toolFileFacts(records[i], where);
        FileRefRecord record;
        record.id = facts.id;
        // The input gives one path, so the record has the same current and original path, as for a
        // file that has not moved.
        record.currentPath = *path;
        record.originalPath = *path;
        record.fileType = facts.type;
        record.mtime = facts.mtime;
        context.records.append(record);
        if (facts.understanding)
            context.understandings.insert(facts.id, *facts.understanding);
        // A slot given in the context wins over the record's own, and of two records with the same
        // id the first slot stays.
        if (facts.slot && !context.slots.contains(facts.id))
            context.slots.insert(facts.id, *facts.slot);
    }
    const nlohmann::json selection = document.value("selection", nlohmann::json::array());
    if (!selection.is_array())
        throw UsageError(QStringLiteral("standard input: selection: expected an array of ids"));
    // The ids are not compared with the records, so one that belongs to no record is passed on as
    // given.
    for (const nlohmann::json &id : selection) {
        if (!id.is_string())
            throw UsageError(QStringLiteral("standard input: selection: expected an array of ids"));
        context.selection.insert(QString::fromStdString(id.get<std::string>()));
    }
    // A missing utterance becomes an empty string, while selectedBlockId stays optional, so the
    // pipeline can tell no selected block from an empty id.
    context.utterance = commandBarString(document, "utterance").value_or(QString());
    context.selectedBlockId = commandBarString(document, "selectedBlockId");
    return context;
}

// The caller supplies the case name because each error type has its own naming function. The error
// comes in by reference, which keeps its real type for humanize. The returned status lets a
// handler print and leave in one statement.
int commandBarPrintError(const QString &caseName, const std::exception &error)
{
    printLine(ordered_json{{"error",
                            {{"case", commandBarUtf8(caseName)},
                             {"text", commandBarUtf8(CommandAgentLocalization::humanize(error))}}}}
                  .dump());
    return kExitFailure;
}

// Works in two stages with separate error handling: first the document is read into a decision and
// a context, then the pipeline runs on them. Failures of the described kinds are printed as JSON
// with the failing status; a UsageError passes through both stages to the caller.
int commandPreview(const QStringList &args)
{
    const ParsedArguments arguments = commandBarParse(
        args, "usage: kitctl command preview [PROVIDER] < {\"decision\",\"records\"?,…}", kCommandProviderOptions);
    // Optional so that it can be declared before the try block that fills it. Each failure in that
    // block returns or throws, so it holds a value when it is dereferenced below.
    std::optional<RouterDecision> decision;
    ResolveContext context;
    try {
        const nlohmann::json document = toolInputDocument(commandBarStandardInput());
        if (!document.is_object() || !document.contains("decision"))
            throw UsageError(QStringLiteral("standard input: expected {\"decision\",…}"));
        decision = RouterDecision::fromJson(document.at("decision"), QStringLiteral("decision"));
        context = commandBarResolveContext(document);
    } catch (const StrictJsonError &error) {
        printLine(ordered_json{{"error", decodingErrorJson(error)}}.dump());
        return kExitFailure;
    }
    // Set after the document is read because commandBarResolveContext returns a whole new context.
    // It stands outside both try blocks, so an error in the provider options goes to the caller
    // and is not printed as a preview result.
    context.provider = providerFromOptions(arguments, QString());
    try {
        // The context is moved into the pipeline and must not be used afterwards. The wait keeps
        // the command here until the task ends, and the handlers below deal with errors that
        // surface from it.
        const Produced produced = waitForTask(CommandPipeline().produce(*decision, std::move(context)));
        printLine(ordered_json{{"produced", producedJson(produced)}}.dump());
    } catch (const zelvo::CommandError &error) {
        return commandBarPrintError(commandErrorCaseName(error.errorCase()), error);
    } catch (const ModelProviderError &error) {
        return commandBarPrintError(ModelProviderError::caseName(error.errorCase()), error);
    } catch (const StrictJsonError &error) {
        // A strict JSON error from the run is printed in the same form as one from the input,
        // without a humanized text.
        printLine(ordered_json{{"error", decodingErrorJson(error)}}.dump());
        return kExitFailure;
    }
    return kExitSuccess;
}

// Tries the enum values from 0 up to BuiltinPaused and compares their names, so no second list of
// names has to be kept. This relies on BuiltinPaused being the last value: a case added after it
// would not be found.
std::optional<ModelProviderError::Case> commandBarProviderCase(const QString &name)
{
    for (int i = 0; i <= int(ModelProviderError::Case::BuiltinPaused); ++i) {
        const auto errorCase = ModelProviderError::Case(i);
        if (ModelProviderError::caseName(errorCase) == name)
            return errorCase;
    }
    return std::nullopt;
}

// Serves two callers: kind "provider" passes the whole document, and the router's "transport" case
// passes the object nested under "provider". In both, "case" and "detail" are read from the object
// passed in.
ModelProviderError commandBarProviderError(const nlohmann::json &document)
{
    const QString name = commandBarString(document, "case").value_or(QString());
    const QString detail = commandBarString(document, "detail").value_or(QString());
    const std::optional<ModelProviderError::Case> errorCase = commandBarProviderCase(name);
    if (!errorCase)
        throw UsageError(QStringLiteral("standard input: case: no provider error is called \"%1\"").arg(name));
    // Only the network, invalid request and invalid response cases take "detail"; for the others
    // it is read and then ignored.
    switch (*errorCase) {
    case ModelProviderError::Case::Network:
        return ModelProviderError::network(detail);
    case ModelProviderError::Case::InvalidRequest:
        return ModelProviderError::invalidRequest(detail);
    case ModelProviderError::Case::InvalidResponse:
        return ModelProviderError::invalidResponse(detail);
    // This case needs a defect, which the document has no key for, so an empty body is used each
    // time.
    case ModelProviderError::Case::ResponseDefect:
        return ModelProviderError::responseDefect(ResponseDefect::EmptyBody);
    default:
        return ModelProviderError::of(*errorCase);
    }
}

// A missing "toolId" becomes an empty string, not an error, so a document can leave it out. The
// zelvo:: prefix picks the command error with cases, as opposed to the CommandError with a code
// and a message that other kitctl commands throw.
zelvo::CommandError commandBarCommandError(const nlohmann::json &document)
{
    const QString name = commandBarString(document, "case").value_or(QString());
    const QString toolId = commandBarString(document, "toolId").value_or(QString());
    if (name == u"unknownTool")
        return zelvo::CommandError::unknownTool(toolId);
    // The reason may be left out, which gives the plain form of the error. One that is given must
    // be known, so a typo cannot pass for the plain form.
    if (name == u"invalidParams") {
        const std::optional<QString> reason = commandBarString(document, "reason");
        if (!reason)
            return zelvo::CommandError::invalidParams(toolId);
        const std::optional<InvalidParamsReason> parsed = invalidParamsReasonFromRawValue(*reason);
        if (!parsed)
            throw UsageError(QStringLiteral("standard input: reason: expected \"unavailableGroup\""));
        return zelvo::CommandError::invalidParams(toolId, parsed);
    }
    if (name == u"scopeUnsupported")
        return zelvo::CommandError::scopeUnsupported(toolId);
    if (name == u"currentSelectionRequired")
        return zelvo::CommandError::currentSelectionRequired(toolId);
    if (name == u"blockTargetMismatch")
        return zelvo::CommandError::blockTargetMismatch(toolId,
                                                 commandBarString(document, "selectedBlockName").value_or(QString()));
    if (name == u"blockTargetAmbiguous")
        return zelvo::CommandError::blockTargetAmbiguous(toolId);
    // A document without "case" ends here too, with an empty name in the message.
    throw UsageError(QStringLiteral("standard input: case: no command error is called \"%1\"").arg(name));
}

RouterError commandBarRouterError(const nlohmann::json &document)
{
    const QString name = commandBarString(document, "case").value_or(QString());
    if (name == u"transport") {
        // The transport error wraps a provider error, so the document has to nest one, with its
        // own "case" and "detail".
        if (!document.contains("provider") || !document.at("provider").is_object())
            throw UsageError(QStringLiteral("standard input: provider: expected the carried provider error"));
        return RouterError::transport(commandBarProviderError(document.at("provider")));
    }
    if (name == u"undecodable")
        return RouterError::undecodable(commandBarString(document, "detail").value_or(QString()));
    if (name == u"unknownTool")
        return RouterError::unknownTool(commandBarString(document, "toolId").value_or(QString()));
    if (name == u"providerUnavailable")
        return RouterError::providerUnavailable();
    throw UsageError(QStringLiteral("standard input: case: no router error is called \"%1\"").arg(name));
}

/// The error a document describes, thrown, so that it is caught by its type as the command bar catches it.
[[noreturn]] void commandBarThrowDescribed(const nlohmann::json &document)
{
    // Each branch throws an object of its concrete type, which the handlers in commandHumanize
    // depend on, and the last statement throws as well, as [[noreturn]] requires. A missing kind
    // is read as an empty string and reaches that last usage error.
    const QString kind = commandBarString(document, "kind").value_or(QString());
    if (kind == u"router")
        throw commandBarRouterError(document);
    if (kind == u"command")
        throw commandBarCommandError(document);
    if (kind == u"gate")
        throw CommandGateError::rejected(commandBarString(document, "message").value_or(QString()));
    if (kind == u"provider")
        throw commandBarProviderError(document);
    // A plain runtime_error stands for errors that belong to none of the other four kinds.
    if (kind == u"other")
        throw std::runtime_error("an error of another kind");
    throw UsageError(QStringLiteral("standard input: kind: expected router, command, gate, provider or other"));
}

// An empty name means there is no recovery to offer, and commandHumanize prints it as null.
QString commandBarRecoveryName(std::optional<BuiltinQuotaRecoveryReason> reason)
{
    if (!reason)
        return QString();
    switch (*reason) {
    case BuiltinQuotaRecoveryReason::Exhausted:
        return QStringLiteral("exhausted");
    case BuiltinQuotaRecoveryReason::TopupRequired:
        return QStringLiteral("topupRequired");
    case BuiltinQuotaRecoveryReason::Maintenance:
        return QStringLiteral("maintenance");
    }
    return QString();
}

// Builds the described error, throws it and catches it again, so that the text is chosen from a
// real exception.
int commandHumanize(const QStringList &args)
{
    // The result is dropped because this subcommand has no options of its own; the call is there
    // to check the arguments.
    commandBarParse(args, "usage: kitctl command humanize < {\"kind\",\"case\"?,…}");
    nlohmann::json document;
    try {
        document = toolInputDocument(commandBarStandardInput());
    } catch (const StrictJsonError &error) {
        printLine(ordered_json{{"error", decodingErrorJson(error)}}.dump());
        return kExitFailure;
    }
    if (!document.is_object())
        throw UsageError(QStringLiteral("standard input: expected {\"kind\",…}"));
    try {
        commandBarThrowDescribed(document);
    } catch (const UsageError &) {
        // A usage error here means the document itself was wrong. It has to be caught ahead of
        // std::exception, or it could be humanized as if it were the described error.
        throw;
    } catch (const std::exception &error) {
        // Both calls get the caught exception by reference and so can still see its real type.
        // "builtinRecovery" is printed each time, as null when no recovery applies.
        const QString recovery = commandBarRecoveryName(CommandAgentLocalization::builtinRecoveryReason(error));
        printLine(ordered_json{{"text", commandBarUtf8(CommandAgentLocalization::humanize(error))},
                               {"builtinRecovery", recovery.isEmpty() ? ordered_json(nullptr)
                                                                      : ordered_json(commandBarUtf8(recovery))}}
                      .dump());
    }
    // The described error was the input, not a failure of the command, so printing its sentence
    // counts as success.
    return kExitSuccess;
}

int commandLogUnsupported(const QStringList &args)
{
    const ParsedArguments arguments =
        commandBarParse(args, "usage: kitctl command log-unsupported --utterance U --reason R [--now ISO-8601]",
                        {QStringLiteral("utterance"), QStringLiteral("reason"), QStringLiteral("now")});
    const std::optional<QString> utterance = arguments.option(QStringLiteral("utterance"));
    const std::optional<QString> reason = arguments.option(QStringLiteral("reason"));
    // The parser treats both as optional, so their presence is checked here. Only a missing option
    // is refused by this test, not an empty text.
    if (!utterance || !reason)
        throw UsageError(QStringLiteral("usage: kitctl command log-unsupported --utterance U --reason R [--now T]"));
    // The system clock is used unless --now replaces it with a fixed one, which makes the time of
    // an entry repeatable. An unreadable time is refused before the log is created.
    std::shared_ptr<const Clock> clock = Clock::system();
    if (const std::optional<QString> now = arguments.option(QStringLiteral("now"))) {
        const QDateTime at = QDateTime::fromString(*now, Qt::ISODate);
        if (!at.isValid())
            throw UsageError(QStringLiteral("--now: expected an ISO 8601 date and time, got \"%1\"").arg(*now));
        clock = std::make_shared<ManualClock>(at);
    }
    const std::optional<QString> file = UnsupportedEventLog::defaultFileLocation();
    // The location is looked up once and captured by value, so the log and the printed line below
    // use the same path.
    UnsupportedEventLog log([file] { return file; }, clock);
    // append gives back a future. Without the wait the process could end before the entry is
    // written.
    log.append(*utterance, *reason).waitForFinished();
    // The location is optional, so "file" is null when there is none.
    printLine(ordered_json{{"file", file ? ordered_json(commandBarUtf8(*file)) : ordered_json(nullptr)}}.dump());
    return kExitSuccess;
}

int dispatchCommandBar(const QStringList &args)
{
    // The names here are what the user types after "command", and each handler receives the
    // arguments that remain. A new subcommand also needs its lines in kCommandBarUsage.
    static const Subcommands subcommands = {
        {QStringLiteral("preview"), commandPreview},
        {QStringLiteral("humanize"), commandHumanize},
        {QStringLiteral("log-unsupported"), commandLogUnsupported},
    };
    return dispatchSubcommand("command", kCommandBarUsage, subcommands, args);
}

// Ties dispatchCommandBar to the name "command"; the middle text is the summary of the whole
// group.
const Registrar commandBarCommand({"command", "the command bar's core: a decision through the pipeline, failure texts "
                                              "and the log of unsupported instructions",
                                   dispatchCommandBar});

} // namespace

} // namespace zelvo::kitctl
