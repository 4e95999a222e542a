// `kitctl understand run|analyze-reply`: a batch of the understanding service on a database file against
// OpenAI-compatible endpoints, and how the service reads one analysis reply.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_service.h"

#include <QEventLoop>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <iostream>
#include <iterator>
#include <stop_token>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

json urcOptional(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

json urcList(const QStringList &texts)
{
    // Started as an array on purpose: a default json value is null, so an empty list would print
    // as null instead of [].
    json list = json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

// The five keys are present in each answer, with null for a text that is missing, so success and
// failure have the same shape.
json urcAnalysisJson(const FileAnalysis &analysis)
{
    return {{"summary", urcOptional(analysis.summary)},
            {"purpose", urcOptional(analysis.purpose)},
            {"topic", urcOptional(analysis.topic)},
            {"entities", urcList(analysis.entities)},
            {"error", urcOptional(analysis.error)}};
}

/// `understand analyze-reply < reply.txt`: the analysis `analyze` stores for that reply.
int urcAnalyzeReply(const QStringList &args)
{
    // Called for its checks alone, and the result is dropped. Stray arguments are refused before
    // the command starts waiting on standard input.
    parseArguments(args, {QStringLiteral("usage: kitctl understand analyze-reply < reply.txt"), {}, {}, 0, 0,
                          DatabaseUse::None});
    // Reads to the end of input byte by byte, keeping white space and line breaks that formatted
    // reading would skip. The explicit length on the next line keeps embedded zero bytes from
    // cutting the reply short.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const QString reply = QString::fromUtf8(input.data(), qsizetype(input.size()));
    FileAnalysis analysis;
    // Three outcomes in a fixed order: a reply of white space only, such as a lone line break,
    // becomes the failure for an empty answer; one that parseAnalysis can read is taken as it is;
    // the rest become the failure for invalid JSON. The blank test has to come first to give the
    // empty case its own text.
    if (reply.trimmed().isEmpty())
        analysis = FileAnalysis::failure(UnderstandingService::emptyUnderstandingText());
    else if (const std::optional<FileAnalysis> parsed = UnderstandingService::parseAnalysis(reply))
        analysis = *parsed;
    else
        analysis = FileAnalysis::failure(UnderstandingService::invalidUnderstandingJSONText());
    json out = urcAnalysisJson(analysis);
    out["succeeded"] = analysis.succeeded();
    // The encoded entities appear only for a successful analysis. Both branches are wrapped in
    // json because the conditional operator needs one common type.
    out["entitiesText"] = analysis.succeeded() ? json(UnderstandingService::encodeEntities(analysis.entities).toStdString())
                                               : json(nullptr);
    printLine(QString::fromStdString(out.dump()));
    return kExitSuccess;
}

QList<FileUnderstandingInput> urcInputs(DatabaseQueue &db, const QString &refsText)
{
    // Empty pieces are dropped, so "a,,b," gives a and b, while "," gives nothing and is refused
    // below. Pieces are not trimmed: "a, b" looks up " b" with its space. A repeated id stays
    // repeated.
    const QStringList refIds = refsText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (refIds.isEmpty())
        throw UsageError(QStringLiteral("--refs takes file reference ids separated by commas"));
    QList<FileUnderstandingInput> inputs;
    // All ids are looked up inside one read call, and the inputs keep the order of --refs. The
    // first id without a record throws out of the call, so the batch never starts with only some
    // of its files.
    db.read([&](Database &database) {
        for (const QString &refId : refIds) {
            const std::optional<FileRefRecord> record = FileRefRecord::fetchOne(database, refId);
            if (!record)
                throw CommandError(QStringLiteral("refNotFound"), QStringLiteral("no file reference %1").arg(refId));
            inputs.append({refId, QUrl::fromLocalFile(record->currentPath), record->fileType});
        }
    });
    return inputs;
}

json urcResultJson(const UnderstandingResult &result)
{
    return {{"fileRefId", result.fileRefId.toStdString()}, {"summary", urcOptional(result.summary)},
            {"extracted", urcOptional(result.extracted)},  {"purpose", urcOptional(result.purpose)},
            {"topic", urcOptional(result.topic)},          {"entities", urcList(result.entities)}};
}

/// `understand run`: one batch, printing each progress call, each result and a stop on the service as lines.
int urcRun(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(
        args, {QStringLiteral("usage: kitctl understand run --db FILE --refs ID,… [--force] [--pending-only] "
                              "--base-url URL --model M --key-env VAR [--vision-base-url URL --vision-model M "
                              "--vision-key-env VAR] [--anchor zh-Hans|en]"),
               {QStringLiteral("refs"), QStringLiteral("base-url"), QStringLiteral("model"), QStringLiteral("key-env"),
                QStringLiteral("vision-base-url"), QStringLiteral("vision-model"), QStringLiteral("vision-key-env"),
                QStringLiteral("anchor")},
               {QStringLiteral("force"), QStringLiteral("pending-only")},
               0,
               0,
               DatabaseUse::Existing});
    // A reference into the invocation, which stays in scope to the end of the function and so
    // outlasts the coroutine that reads the flags.
    const ParsedArguments &arguments = invocation.arguments;
    const std::optional<QString> refs = arguments.option(QStringLiteral("refs"));
    if (!refs)
        throw UsageError(QStringLiteral("--refs is required"));
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    if (const std::optional<QString> raw = arguments.option(QStringLiteral("anchor"))) {
        const std::optional<CanonicalLanguage> parsed = canonicalLanguageFromRawValue(*raw);
        if (!parsed)
            throw UsageError(QStringLiteral("unknown anchor: %1 (zh-Hans or en)").arg(*raw));
        anchor = *parsed;
    }
    // Done before the providers are set up, so an unknown id ends the command without any model
    // being involved.
    const QList<FileUnderstandingInput> inputs = urcInputs(*invocation.db, *refs);

    UnderstandingService::Configuration configuration;
    configuration.db = invocation.db;
    configuration.extractor = std::make_shared<FileContentExtractor>();
    // The second argument is the prefix of the option names: the empty one stands for base-url,
    // model and key-env, and "vision-" for vision-base-url and its companions. The last argument
    // differs because the usage demands the first set and leaves the second optional.
    configuration.provider = providerFromOptions(arguments, QString(), true);
    configuration.visionProvider = providerFromOptions(arguments, QStringLiteral("vision-"), false);
    configuration.languageAnchor = anchor;
    configuration.pendingLanguageUpdatesOnly = arguments.flag(QStringLiteral("pending-only"));
    // The lambda captures nothing and takes the error by value, so the coroutine holds all it
    // needs across its suspension. The line is built before the hop, and only finished text
    // crosses to the main thread.
    configuration.onBatchLevelStop = [](ModelProviderError error) -> QCoro::Task<> {
        const json line = {{"batchLevelStop",
                            {{"case", ModelProviderError::caseName(error.errorCase()).toStdString()},
                             {"description", UnderstandingService::persistedErrorDetail(error).toStdString()}}}};
        // Printed where the progress lines are, so that lines never interleave.
        QCoro::Task<> printing = MainThreadHop::run([text = QString::fromStdString(line.dump())] { printLine(text); });
        // Waiting here means the handler completes only after the line has been printed.
        co_await printing;
    };

    // The batch runs on a worker of its own; this thread waits in its event loop for the progress calls and the end.
    QEventLoop loop;
    // Shared by the coroutine and this function through references, as are the results and the
    // loop. They are declared before the running task and so outlive it.
    bool done = false;
    QList<UnderstandingResult> results;
    // The lambda must stay a named variable: its coroutine reaches the captures through the lambda
    // object, and a temporary one would be gone after the first suspension.
    const auto runner = [&]() -> QCoro::Task<> {
        // Moves the configuration out, so it must not be read after this point.
        QCoro::Task<UnderstandingService> making = UnderstandingService::create(std::move(configuration));
        const UnderstandingService service = co_await making;
        QCoro::Task<QList<UnderstandingResult>> batch =
            service.run(inputs, arguments.flag(QStringLiteral("force")), [](int index, int count, const QString &name) {
                // Prints an object whose "progress" is an array of index, count and name, in that
                // order.
                printLine(QString::fromStdString(json{{"progress", {index, count, name.toStdString()}}}.dump()));
            });
        results = co_await batch;
        // Set before quit(), because quitting a loop that is not running yet has no effect. The
        // flag tells the code below that the batch ended early.
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    // If the batch finished without suspending, entering the loop now would wait for a quit() that
    // has already passed.
    if (!done)
        loop.exec();
    // Results come out after the whole batch, in the order of the returned list, so they follow
    // the progress lines.
    for (const UnderstandingResult &result : results)
        printLine(QString::fromStdString(json{{"result", urcResultJson(result)}}.dump()));
    return kExitSuccess;
}

// The group name must equal the one the understand command dispatches on, and the verb is the word
// typed after it. As with commands, constructing the object does the registering.
const SubcommandRegistrar urcRunVerb("understand", "run", urcRun);
const SubcommandRegistrar urcAnalyzeReplyVerb("understand", "analyze-reply", urcAnalyzeReply);

} // namespace

} // namespace zelvo::kitctl
