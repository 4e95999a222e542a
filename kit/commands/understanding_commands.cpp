// Understanding files on the user's word: which files of a request can be understood now, a batch of them with its
// progress, one failed file again, and the error that stopped the space's last batch.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/understanding/understanding_service.h"

#include <QPointer>

#include <memory>

namespace zelvo {

using namespace command_json;

namespace {

json understandingErrorJson(const std::optional<ModelProviderError> &error)
{
    if (!error)
        return nullptr;
    return json{{"case", text(ModelProviderError::caseName(error->errorCase()))},
                {"description", text(UnderstandingService::persistedErrorDetail(*error))}};
}

json understandingIdsJson(const QStringList &ids)
{
    json list = json::array();
    for (const QString &id : ids)
        list.push_back(text(id));
    return list;
}

/// What a request leaves that the inspector shows beside its files.
json understandingAfterJson(const UnderstandingTasks &tasks)
{
    QStringList retrying(tasks.retryingUnderstandingRefIds().cbegin(), tasks.retryingUnderstandingRefIds().cend());
    retrying.sort();
    return json{{"retryingUnderstandingRefIds", understandingIdsJson(retrying)},
                {"understandingBatchStopError", understandingErrorJson(tasks.understandingBatchStopError())}};
}

} // namespace

void registerUnderstandingCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "understandableRefIds",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("refs", T::Ids)}, R"({"refs": ["r1", "r2"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            return json{{"refs", understandingIdsJson(space.coordinator().understanding().understandableRefIds(
                                     arguments.idSet("refs")))}};
        },
    });
    registry.add({
        .id = "understandingBatchStopReason",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("ref", T::Text)}, R"({"ref": "r1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            return json{{"reason", understandingErrorJson(
                                       space.coordinator().understanding().understandingBatchStopReason(
                                           arguments.text("ref")))}};
        },
    });
    // Refused (before any work) in an archived space, without a text model, or when the space's language cannot be
    // read; otherwise the files' records say what became of each.
    registry.add({
        .id = "understandOnDemand",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("refs", T::Ids)}, R"({"refs": ["r1", "r2"]})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // The space may close while the models are chosen or the batch runs.
            const QPointer<UnderstandingTasks> tasks(&space.coordinator().understanding());
            QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
            UnderstandingModels models = co_await choosing;
            if (!tasks)
                co_return json::object();
            const auto progress = std::make_shared<json>(json::array());
            QCoro::Task<void> running = tasks->understandOnDemand(
                arguments.ids("refs"), std::move(models),
                [progress](int done, int total) { progress->push_back(json::array({done, total})); });
            co_await running;
            if (!tasks)
                co_return json::object();
            json result = understandingAfterJson(*tasks);
            result["progress"] = *progress;
            co_return result;
        },
    });
    // Ends without a word where the file cannot be understood again now.
    registry.add({
        .id = "retryUnderstanding",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("ref", T::Text)}, R"({"ref": "r1"})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            const QPointer<UnderstandingTasks> tasks(&space.coordinator().understanding());
            QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
            UnderstandingModels models = co_await choosing;
            if (!tasks)
                co_return json::object();
            QCoro::Task<void> running = tasks->retryUnderstanding(arguments.text("ref"), std::move(models));
            co_await running;
            co_return tasks ? understandingAfterJson(*tasks) : json::object();
        },
    });
}

} // namespace zelvo
