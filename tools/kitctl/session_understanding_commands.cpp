// The understanding operations of `kitctl session play`: the metadata the detail views read, the user's note, tags
// and summary, and a batch with the callbacks the space hands to every batch.

#include "tools/kitctl/session_understanding_commands.h"

#include "tools/kitctl/command_line.h"
#include "tools/kitctl/database_access.h"
#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/file_notes/file_notes.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/store/session_store.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_service.h"

#include <QEventLoop>

#include <memory>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// The pair of model services shared by the option setup, the two public getters and the batch.
// Both pointers start null, and a batch needs only the text one.
struct SessionUnderstandingProviders
{
    std::shared_ptr<ModelProvider> text;
    std::shared_ptr<ModelProvider> vision;
};

// Holds the one instance for the whole process, created empty on the first call. It returns a
// reference so that setUnderstandingPlayProviders can replace the contents in place; until that
// has run, "understand" is refused with "notConfigured".
SessionUnderstandingProviders &sessionUnderstandingProviders()
{
    static SessionUnderstandingProviders providers;
    return providers;
}

// Reads a required text. A missing key, a null and a value of another type all end in the same
// "invalidArgument", so callers need no check of their own.
QString sessionUnderstandingText(const json &step, const char *name)
{
    if (!step.contains(name) || !step.at(name).is_string())
        throw UnderstandingPlayError{"invalidArgument",
                                     QStringLiteral("\"%1\" must be a text").arg(QString::fromLatin1(name))};
    return QString::fromStdString(step.at(name).get<std::string>());
}

/// A text or null (clears) under `name`.
std::optional<QString> sessionUnderstandingOptionalText(const json &step, const char *name)
{
    // Only an explicit null clears. A missing key falls through to the strict reader and throws,
    // so a forgotten field can't wipe a stored value.
    if (step.contains(name) && step.at(name).is_null())
        return std::nullopt;
    return sessionUnderstandingText(step, name);
}

json sessionUnderstandingTexts(const QStringList &texts)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    json list = json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

json sessionUnderstandingOptional(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

json sessionUnderstandingError(const std::optional<ModelProviderError> &error)
{
    if (!error)
        return nullptr;
    // The case name gives scripts something fixed to compare, next to the readable description.
    // Without an error the whole value is null.
    return json{{"case", ModelProviderError::caseName(error->errorCase()).toStdString()},
                {"description", UnderstandingService::persistedErrorDetail(*error).toStdString()}};
}

/// Runs the task to its end while the event loop turns (the batch's callbacks come back to this thread).
template<typename T>
T sessionUnderstandingWait(QCoro::Task<T> task)
{
    // Blocks the caller but keeps handling this thread's events, so other queued work may run
    // before this returns.
    QEventLoop loop;
    bool done = false;
    // Optional, so that T needs no default constructor; the runner fills it when the task
    // completes.
    std::optional<T> result;
    // The coroutine uses the lambda's captures after it has been suspended, so both the lambda and
    // these locals have to stay in scope until the loop ends.
    const auto runner = [&]() -> QCoro::Task<> {
        result.emplace(co_await task);
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    // A task that completes without suspending has already called quit(), which has no effect on a
    // loop that isn't running yet. Entering exec() then would wait forever, hence the check of the
    // flag.
    if (!done)
        loop.exec();
    return std::move(*result);
}

// Runs one batch in three stages: turn the ids into inputs, build a service wired to the
// coordinator, then run it and report the progress, results and stop error.
json sessionUnderstand(SessionCoordinator &coordinator, const json &step)
{
    if (!step.contains("refs") || !step.at("refs").is_array())
        throw UnderstandingPlayError{"invalidArgument", QStringLiteral("\"refs\" is a list of file reference ids")};
    // A "force" that is absent or not a boolean counts as false and is not refused.
    const bool force = step.contains("force") && step.at("force").is_boolean() && step.at("force").get<bool>();
    const SessionUnderstandingProviders &providers = sessionUnderstandingProviders();
    if (!providers.text)
        throw UnderstandingPlayError{"notConfigured",
                                     QStringLiteral("understand needs --base-url, --model and --key-env")};
    const std::shared_ptr<DatabaseQueue> db = coordinator.context().db();
    QList<FileUnderstandingInput> inputs;
    // Resolves all ids before the service is created, so one unknown id refuses the batch before
    // any file is run. The order of "refs" is kept, and an id listed twice gives two inputs.
    db->read([&](Database &database) {
        for (const json &ref : step.at("refs")) {
            if (!ref.is_string())
                throw UnderstandingPlayError{"invalidArgument", QStringLiteral("\"refs\" is a list of texts")};
            const QString id = QString::fromStdString(ref.get<std::string>());
            const std::optional<FileRefRecord> record = FileRefRecord::fetchOne(database, id);
            if (!record)
                throw UnderstandingPlayError{"notFound", QStringLiteral("no file reference %1").arg(id)};
            inputs.append({id, QUrl::fromLocalFile(record->currentPath), record->fileType});
        }
    });
    const std::optional<CanonicalLanguage> anchor = coordinator.context().sessionStore().languageAnchor();

    UnderstandingService::Configuration configuration;
    configuration.db = db;
    configuration.extractor = std::make_shared<FileContentExtractor>();
    configuration.provider = providers.text;
    configuration.visionProvider = providers.vision;
    // Without a language anchor in the session store, the batch falls back to ZhHans.
    configuration.languageAnchor = anchor.value_or(CanonicalLanguage::ZhHans);
    // Connects the batch to this coordinator, which is what lets the stop error be read back from
    // it at the end.
    configuration.setCallbacks(coordinator.understandingBatchCallbacks());
    const UnderstandingService service =
        sessionUnderstandingWait(UnderstandingService::create(std::move(configuration)));
    json progress = json::array();
    // The progress callback writes to a local by reference; this holds because the wait returns
    // only once the run has finished.
    const QList<UnderstandingResult> results =
        sessionUnderstandingWait(service.run(inputs, force, [&progress](int index, int count, const QString &name) {
            // Each call adds one three-element array: index 1, count 3 and name "a.txt" become
            // [1,3,"a.txt"].
            progress.push_back({index, count, name.toStdString()});
        }));
    json resultList = json::array();
    for (const UnderstandingResult &result : results) {
        resultList.push_back({{"fileRefId", result.fileRefId.toStdString()},
                              {"summary", sessionUnderstandingOptional(result.summary)},
                              {"purpose", sessionUnderstandingOptional(result.purpose)},
                              {"topic", sessionUnderstandingOptional(result.topic)},
                              {"entities", sessionUnderstandingTexts(result.entities)}});
    }
    // The callbacks reach the coordinator through queued calls: let them land.
    QCoreApplication::processEvents();
    // Built after the events were processed, since the stop error is read from the coordinator's
    // state and not from the results.
    return json{{"progress", progress},
                {"results", resultList},
                {"understandingBatchStopError",
                 sessionUnderstandingError(coordinator.understanding().understandingBatchStopError())}};
}

} // namespace

// The last three names are the first three with "vision-" in front, the same string that
// setUnderstandingPlayProviders passes for the vision service. Keep the two in step.
QStringList understandingPlayOptions()
{
    return {QStringLiteral("base-url"),        QStringLiteral("model"),        QStringLiteral("key-env"),
            QStringLiteral("vision-base-url"), QStringLiteral("vision-model"), QStringLiteral("vision-key-env")};
}

void setUnderstandingPlayProviders(const ParsedArguments &arguments)
{
    // Replaces both services together, in the field order text, then vision, so nothing from an
    // earlier call remains.
    sessionUnderstandingProviders() = {providerFromOptions(arguments, QString()),
                                       providerFromOptions(arguments, QStringLiteral("vision-"))};
}

// Hands out shared ownership of the same object the batch uses, or null if none is set.
std::shared_ptr<ModelProvider> understandingPlayTextProvider() { return sessionUnderstandingProviders().text; }

std::shared_ptr<ModelProvider> understandingPlayVisionProvider() { return sessionUnderstandingProviders().vision; }

// Dispatches on the operation name. Each branch checks its fields before the coordinator is asked
// to store anything, so a refused step changes nothing.
std::optional<json> runUnderstandingOperation(SessionCoordinator &coordinator, const QString &op, const json &step)
{
    if (op == u"understandingMetadata") {
        const QString ref = sessionUnderstandingText(step, "ref");
        const std::optional<SessionCoordinator::UnderstandingMetadata> metadata =
            sessionUnderstandingWait(coordinator.understandingMetadata(ref));
        // No metadata still gives an object, {"understandingMetadata": null}, which keeps it apart
        // from the empty optional for an unknown operation.
        if (!metadata)
            return json{{"understandingMetadata", nullptr}};
        return json{{"understandingMetadata",
                     {{"summary", sessionUnderstandingOptional(metadata->summary)},
                      {"summarySource", metadata->summarySource
                                            ? json(sourceRawValue(*metadata->summarySource).toStdString())
                                            : json(nullptr)},
                      {"purpose", sessionUnderstandingOptional(metadata->purpose)},
                      {"topic", sessionUnderstandingOptional(metadata->topic)},
                      {"entities", sessionUnderstandingTexts(metadata->entities)},
                      {"note", sessionUnderstandingOptional(metadata->note)},
                      {"tags", sessionUnderstandingTexts(metadata->tags)}}}};
    }
    if (op == u"setNote") {
        const QString ref = sessionUnderstandingText(step, "ref");
        return json{{"stored", sessionUnderstandingWait(
                                   coordinator.setNote(ref, sessionUnderstandingOptionalText(step, "note")))}};
    }
    if (op == u"setTags") {
        const QString ref = sessionUnderstandingText(step, "ref");
        if (!step.contains("tags") || !step.at("tags").is_array())
            throw UnderstandingPlayError{"invalidArgument", QStringLiteral("\"tags\" is a list of texts")};
        // The full list is checked before setTags is called: ["a", 3] is refused and "a" isn't
        // stored. An empty list is valid and is passed on.
        QStringList tags;
        for (const json &tag : step.at("tags")) {
            if (!tag.is_string())
                throw UnderstandingPlayError{"invalidArgument", QStringLiteral("\"tags\" is a list of texts")};
            tags.append(QString::fromStdString(tag.get<std::string>()));
        }
        return json{{"stored", sessionUnderstandingWait(coordinator.setTags(ref, tags))}};
    }
    if (op == u"setFileSummary") {
        const QString ref = sessionUnderstandingText(step, "ref");
        return json{{"stored", sessionUnderstandingWait(coordinator.setFileSummary(
                                   ref, sessionUnderstandingOptionalText(step, "summary")))}};
    }
    if (op == u"understand")
        return sessionUnderstand(coordinator, step);
    // An unknown name is not an error here; the caller can tell it from a handled operation, which
    // returns a value or throws.
    return std::nullopt;
}

// Adds two keys to the caller's object and leaves its other keys alone.
void addUnderstandingState(json &state, const SessionCoordinator &coordinator)
{
    const UnderstandingTasks &tasks = coordinator.understanding();
    json retrying = json::array();
    QStringList ids(tasks.retryingUnderstandingRefIds().begin(), tasks.retryingUnderstandingRefIds().end());
    // Sorted so that the output doesn't depend on the order in which the tasks hold the ids, and
    // scripts can compare it directly.
    ids.sort();
    for (const QString &id : ids)
        retrying.push_back(id.toStdString());
    state["retryingUnderstandingRefIds"] = retrying;
    // Same key and shape as in the reply to "understand", with null when no error is set.
    state["understandingBatchStopError"] = sessionUnderstandingError(tasks.understandingBatchStopError());
}

} // namespace zelvo::kitctl
