// `kitctl language …`: the AI content language of a database and the regeneration of its AI content, without a
// window. Messages are the texts the settings section shows.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"
#include "kit/database/database_queue.h"
#include "kit/understanding/ai_content_language_store.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_service.h"
#include "kit/vocabulary/ai_content_language_copy.h"

#include <QEventLoop>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Printed by dispatchSubcommand when the subcommand is missing or unknown. The table in
// languageDispatch is what decides which names run, so a subcommand added or renamed there needs
// its lines changed here too.
const char *const kLanguageUsage =
    "usage: kitctl language <subcommand> --db FILE ...\n\n"
    "subcommands:\n"
    "  status                                   the stored language, generation, total, remaining and completed\n"
    "  preview LANG                             the change to LANG (zh-Hans, en) as the settings would show it\n"
    "  change LANG --expected-language L|none --expected-generation G --expected-count N\n"
    "                                           clears the AI content of the affected files and queues them, when\n"
    "                                           the database still matches the preview\n"
    "  failures                                 queued files whose last attempt failed, by path\n"
    "  resume [--prefs FILE] [--base-url URL --model M --key-env VAR\n"
    "         [--vision-base-url URL --vision-model M --vision-key-env VAR]]\n"
    "                                           understands the queued files again, one after another (without\n"
    "                                           provider options, the providers the model settings of FILE select)\n";

// Serves both the LANG word and --expected-language, so the two accept the same spellings. Text
// that names no language ends the command as a usage error before the store is touched.
CanonicalLanguage languageArgument(const QString &text)
{
    const std::optional<CanonicalLanguage> language = canonicalLanguageFromRawValue(text);
    if (!language)
        throw UsageError(QStringLiteral("unknown language: %1 (zh-Hans or en)").arg(text));
    return *language;
}

// The one shape in which status, preview, change and resume print a status, so a script can read
// all four alike. When no language is stored, "language" is still present, as null.
json languageStatusJson(const AIContentLanguageStore::Status &status)
{
    return {{"language", status.language ? json(canonicalLanguageRawValue(*status.language).toStdString()) : json()},
            {"generation", status.generation.toStdString()},
            {"total", status.total},
            {"remaining", status.remaining},
            {"completed", status.completed()}};
}

/// A read of the store; its failure is reported with the section's text.
template<typename F>
auto languageRead(F &&read)
{
    try {
        return read();
    } catch (const AIContentLanguageStore::ChangeError &) {
        // Must stay ahead of the std::exception handler: a ChangeError leaves here with its own
        // type and is not reported as "unreadable".
        throw;
    } catch (const std::exception &error) {
        throw CommandError(QStringLiteral("unreadable"),
                           AIContentLanguageCopy::readFailed() + QStringLiteral(" (") + QString::fromUtf8(error.what())
                               + QStringLiteral(")"));
    }
}

// The positional count is both the minimum and the maximum, so a subcommand takes exactly that
// many words: 1 for preview and change, 0 for the others. Each name in `options` is an option that
// takes a value. The usage text is read as Latin-1, so keep it plain ASCII.
CommandSpec languageSpec(const char *usage, QStringList options = {}, qsizetype positional = 0)
{
    CommandSpec spec;
    spec.usage = QString::fromLatin1(usage);
    spec.valueOptions = std::move(options);
    spec.minPositional = positional;
    spec.maxPositional = positional;
    spec.database = DatabaseUse::Existing;
    return spec;
}

int languageStatus(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, languageSpec("usage: kitctl language status --db FILE"));
    const AIContentLanguageStore store(invocation.db);
    // The status is read in full before anything is printed, so a failed read leaves an error
    // report and no partial line.
    const AIContentLanguageStore::Status status = languageRead([&] { return store.status(); });
    printLine(QString::fromStdString(json{{"status", languageStatusJson(status)}}.dump()));
    return kExitSuccess;
}

// Prints what `change` later needs as its expectations: "count" goes to --expected-count, and the
// status holds the values for --expected-generation and --expected-language. A null language there
// is passed as "none".
int languagePreview(const QStringList &args)
{
    const Invocation invocation =
        parseAndOpen(args, languageSpec("usage: kitctl language preview LANG --db FILE", {}, 1));
    const CanonicalLanguage language = languageArgument(invocation.arguments.positional.first());
    const AIContentLanguageStore store(invocation.db);
    const AIContentLanguageStore::Status status = languageRead([&] { return store.status(); });
    const qint64 count = languageRead([&] { return store.affectedFileCount(); });
    // "unchanged" compares an optional with a value, so it is false when no language is stored
    // yet, whichever LANG was asked for.
    json preview{{"language", canonicalLanguageRawValue(language).toStdString()},
                 {"count", count},
                 {"status", languageStatusJson(status)},
                 {"unchanged", status.language == language}};
    // A count of 0 gets the text that there is nothing to update; from 1 on, the text carries the
    // number.
    preview["text"] = (count < 1 ? AIContentLanguageCopy::nothingToUpdate() : AIContentLanguageCopy::affected(count))
                          .toStdString();
    printLine(QString::fromStdString(json{{"preview", preview}}.dump()));
    return kExitSuccess;
}

int languageChange(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(
        args, languageSpec("usage: kitctl language change LANG --db FILE --expected-language L|none "
                           "--expected-generation G --expected-count N",
                           {QStringLiteral("expected-language"), QStringLiteral("expected-generation"),
                            QStringLiteral("expected-count")},
                           1));
    const ParsedArguments &arguments = invocation.arguments;
    const CanonicalLanguage language = languageArgument(arguments.positional.first());
    const std::optional<QString> expectedLanguage = arguments.option(QStringLiteral("expected-language"));
    const std::optional<QString> expectedGeneration = arguments.option(QStringLiteral("expected-generation"));
    const std::optional<QString> expectedCountText = arguments.option(QStringLiteral("expected-count"));
    // The spec only lists these options as allowed, so their presence is checked here. All three
    // are needed to describe the previewed state.
    if (!expectedLanguage || !expectedGeneration || !expectedCountText)
        throw UsageError(QStringLiteral("--expected-language, --expected-generation and --expected-count are required"));
    bool counted = false;
    const qint64 expectedCount = expectedCountText->toLongLong(&counted);
    // Both tests are needed: "abc" converts to 0 with `counted` false and would otherwise pass as
    // a count of zero, while "-1" converts well and is refused by its sign.
    if (!counted || expectedCount < 0)
        throw UsageError(QStringLiteral("--expected-count takes a whole number >= 0"));
    AIContentLanguageStore::Status expected;
    // "none" leaves the optional empty, which stands for a database with no stored language. Any
    // other word has to be a known language.
    if (*expectedLanguage != u"none")
        expected.language = languageArgument(*expectedLanguage);
    // The generation is passed on as the text given, without parsing. The expected status gets
    // only its language and generation here; the count travels as an argument of its own.
    expected.generation = *expectedGeneration;
    const AIContentLanguageStore store(invocation.db);
    try {
        const AIContentLanguageStore::Status status = store.change(language, expected, expectedCount);
        printLine(QString::fromStdString(json{{"status", languageStatusJson(status)}}.dump()));
    } catch (const AIContentLanguageStore::ChangeError &) {
        // The refusal gets a code of its own, so a script can tell that it should take a new
        // preview.
        throw CommandError(QStringLiteral("stalePreview"), AIContentLanguageCopy::stalePreview());
    } catch (const std::exception &error) {
        // Other failures show the same sentence followed by the error's detail in parentheses; the
        // code "changeFailed" tells them from a stale preview.
        throw CommandError(QStringLiteral("changeFailed"),
                           AIContentLanguageCopy::stalePreview() + QStringLiteral(" (")
                               + QString::fromUtf8(error.what()) + QStringLiteral(")"));
    }
    return kExitSuccess;
}

int languageFailures(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(args, languageSpec("usage: kitctl language failures --db FILE"));
    const AIContentLanguageStore store(invocation.db);
    // Starts as an array so that an empty list prints as [] and not as null.
    json list = json::array();
    for (const AIContentLanguageStore::PendingFailure &failure : languageRead([&] { return store.failures(); })) {
        // Just one reason has its own text; whatever else is stored gets the analysis text. The
        // raw reason is printed beside it, so the distinction is not lost.
        const QString text = failure.reason == AIContentLanguageStore::unavailableReason
            ? AIContentLanguageCopy::unavailableReason()
            : AIContentLanguageCopy::analysisReason();
        list.push_back({{"id", failure.id.toStdString()},
                        {"name", failure.name().toStdString()},
                        {"path", failure.path.toStdString()},
                        {"reason", failure.reason.toStdString()},
                        {"text", text.toStdString()}});
    }
    printLine(QString::fromStdString(json{{"failures", list}}.dump()));
    return kExitSuccess;
}

/// Whether the queued file can be understood now: present, not gone from the space, readable at its path.
bool languageReadable(DatabaseQueue &db, const QString &id, FileRefRecord &record)
{
    std::optional<FileRefRecord> read;
    try {
        // The row is fetched anew by id, so the answer rests on the present status and path and
        // not on the copy taken when the queue was listed. A failed read counts as not readable.
        read = db.read([&](Database &database) { return FileRefRecord::fetchOne(database, id); });
    } catch (const std::exception &) {
        return false;
    }
    if (!read || read->status == FileRefRecord::Status::Missing || read->status == FileRefRecord::Status::Excluded
        || read->status == FileRefRecord::Status::Trashed)
        return false;
    // The database may still list a file that has since gone from the disk, so the path itself is
    // tested too.
    const QFileInfo info(read->currentPath);
    if (!info.exists() || !info.isReadable())
        return false;
    // Written only on success; after a false result the caller's record is untouched.
    record = *read;
    return true;
}

// Works through the queue in one process: prune, read the status, choose the providers, list the
// files, then run a coroutine that handles one file at a time while a local event loop drives it.
// Progress, results and the closing status are printed as separate JSON lines.
int languageResume(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(
        args, languageSpec("usage: kitctl language resume --db FILE [--prefs FILE] [--base-url URL --model M "
                           "--key-env VAR [--vision-base-url URL --vision-model M --vision-key-env VAR]]",
                           {QStringLiteral("prefs"), QStringLiteral("base-url"), QStringLiteral("model"),
                            QStringLiteral("key-env"), QStringLiteral("vision-base-url"),
                            QStringLiteral("vision-model"), QStringLiteral("vision-key-env")}));
    const ParsedArguments &arguments = invocation.arguments;
    const AIContentLanguageStore store(invocation.db);
    // Comes before the status and the list of pending files are read, so both reflect the pruned
    // queue.
    languageRead([&] {
        store.pruneExcludedFiles();
        return 0;
    });
    const AIContentLanguageStore::Status status = languageRead([&] { return store.status(); });
    // With nothing left to do, the command succeeds without asking for a provider. The check also
    // guards the dereference of status.language further down.
    if (status.remaining < 1 || !status.language) {
        printLine(QString::fromStdString(json{{"status", languageStatusJson(status)}}.dump()));
        return kExitSuccess;
    }

    std::shared_ptr<ModelProvider> text = providerFromOptions(arguments, QString());
    std::shared_ptr<ModelProvider> vision = providerFromOptions(arguments, QStringLiteral("vision-"));
    // The settings file is consulted only when the options name no text provider. It then supplies
    // both providers, replacing a vision provider built from the options.
    if (!text) {
        if (const std::optional<QString> prefs = arguments.option(QStringLiteral("prefs"))) {
            Preferences preferences(*prefs);
            const ModelSettings settings(preferences, KeychainSecretStore::standard());
            const ModelProviderSelector selector(settings);
            text = selector.selectText();
            vision = selector.selectVision();
        }
    }
    // Only the text provider is required; the vision provider may stay null.
    if (!text)
        throw CommandError(QStringLiteral("noService"), AIContentLanguageCopy::noService());
    const std::vector<FileRefRecord> files = languageRead([&] { return store.pendingFiles(); });

    UnderstandingService::Configuration configuration;
    configuration.db = invocation.db;
    configuration.extractor = std::make_shared<FileContentExtractor>();
    configuration.provider = text;
    configuration.visionProvider = vision;
    configuration.languageAnchor = *status.language;
    configuration.pendingLanguageUpdatesOnly = true;
    // Shared between the stop callback, which sets it, and the file loop, which tests it before
    // each file. The callback owns a reference of its own because it is moved away with the
    // configuration.
    auto stopped = std::make_shared<bool>(false);
    const QString generation = status.generation;
    // Ties the run to the generation read at the start, so work for a superseded language does not
    // go on. The store and the generation are captured by value because the callback moves into
    // the service.
    configuration.shouldContinue = [store, generation]() -> QCoro::Task<bool> {
        co_return store.isCurrent(generation);
    };
    // Records the stop and prints its cause at once. The file loop sees the flag before its next
    // file and ends, and the closing line then carries the service-stopped message.
    configuration.onBatchLevelStop = [stopped](ModelProviderError error) -> QCoro::Task<> {
        *stopped = true;
        printLine(QString::fromStdString(
            json{{"batchLevelStop",
                  {{"case", ModelProviderError::caseName(error.errorCase()).toStdString()},
                   {"description", UnderstandingService::persistedErrorDetail(error).toStdString()}}}}
                .dump()));
        co_return;
    };

    QEventLoop loop;
    bool done = false;
    // The coroutine reaches the locals through this closure, so the closure must be a named object
    // that outlives the run; a temporary would be gone at the first suspension.
    const auto runner = [&]() -> QCoro::Task<> {
        QCoro::Task<UnderstandingService> making = UnderstandingService::create(std::move(configuration));
        const UnderstandingService service = co_await making;
        int index = 0;
        for (const FileRefRecord &queued : files) {
            // Counted before the skips, so the number is the place in the original list. If the
            // second of three files is no longer pending, the progress lines read 1 of 3, then 3
            // of 3.
            ++index;
            if (*stopped || !store.isCurrent(generation))
                break;
            // The list was read before the first file was handled; an entry that has left the
            // queue since then is not understood again.
            if (!store.isPending(queued.id))
                continue;
            printLine(QString::fromStdString(
                json{{"progress", {index, int(files.size()), QFileInfo(queued.currentPath).fileName().toStdString()}}}
                    .dump()));
            FileRefRecord record;
            // A file that cannot be read is recorded in the store and reported, and the run goes
            // on with the next one. On success `record` holds the fresh row, whose path and type
            // are used below.
            if (!languageReadable(*invocation.db, queued.id, record)) {
                store.recordUnavailable(queued.id);
                printLine(QString::fromStdString(json{{"unavailable", queued.id.toStdString()}}.dump()));
                continue;
            }
            // One file per run, so the stop flag and the generation are tested again between
            // files.
            const QList<FileUnderstandingInput> inputs{
                {record.id, QUrl::fromLocalFile(record.currentPath), record.fileType}};
            QCoro::Task<QList<UnderstandingResult>> batch = service.run(inputs, true, {});
            const QList<UnderstandingResult> results = co_await batch;
            for (const UnderstandingResult &result : results)
                printLine(QString::fromStdString(
                    json{{"result",
                          {{"fileRefId", result.fileRefId.toStdString()},
                           {"purpose", result.purpose ? json(result.purpose->toStdString()) : json()}}}}
                        .dump()));
        }
        // Set before quit, because quit does nothing to a loop that is not running yet.
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    // A QCoro task starts running as soon as it is called. If it never had to wait, it has already
    // finished here, and entering the loop would block for good since its quit has passed.
    if (!done)
        loop.exec();
    const AIContentLanguageStore::Status after = languageRead([&] { return store.status(); });
    json end{{"status", languageStatusJson(after)}};
    // A service stop takes precedence over the message for an incomplete queue, and with nothing
    // remaining and no stop there is no message. The exit status is success in all three cases, so
    // a script must look at "message" or "remaining".
    if (*stopped)
        end["message"] = AIContentLanguageCopy::serviceStopped().toStdString();
    else if (after.remaining > 0)
        end["message"] = AIContentLanguageCopy::incomplete().toStdString();
    printLine(QString::fromStdString(end.dump()));
    return kExitSuccess;
}

// Passes the words on to the handler named by the first of them and returns its exit status.
int languageDispatch(const QStringList &args)
{
    return dispatchSubcommand("language", kLanguageUsage,
                              {{QStringLiteral("status"), &languageStatus},
                               {QStringLiteral("preview"), &languagePreview},
                               {QStringLiteral("change"), &languageChange},
                               {QStringLiteral("failures"), &languageFailures},
                               {QStringLiteral("resume"), &languageResume}},
                              args);
}

// Constructing this constant registers the group at static initialisation. The remaining Command
// fields keep their defaults, so no GUI application is requested.
const Registrar languageCommand({"language", "the AI content language of a database and the regeneration of its AI "
                                             "content",
                                 languageDispatch});

} // namespace

} // namespace zelvo::kitctl
