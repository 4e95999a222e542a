// Sending cards' files to the Trash and exporting copies of cards into a folder. Both run on the space's apply
// runner as tasks (a script waits for them).

#include "kit/apply/apply_engine.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/database/plan_record.h"

namespace zelvo {

using namespace command_json;

namespace {

// The hash has no fixed order, but a JSON object keeps its keys sorted by default, so equal maps
// give equal text.
json namesJson(const QHash<QString, QString> &names)
{
    json object = json::object();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        object[text(it.key())] = text(it.value());
    return object;
}

// Keeps a left-out argument apart from an empty one: without `cards` the result is `nullopt`,
// while `"cards": []` would be a set with nothing in it. Replacing one with the other would change
// which cards are meant.
std::optional<QSet<QString>> cardsOrAll(const CommandArguments &arguments)
{
    return arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt;
}

// Shared by `requestTrashCards` and `trashFiles`, so both ways into the Trash are refused under
// the same condition.
ActionAvailability trashAvailability(const SessionCoordinator &space)
{
    return spaceEditGate(space).orderChangeAvailability();
}

/// Exports only copy: a space that takes no edits may still export unless it is archived.
ActionAvailability exportAvailability(const SessionCoordinator &space)
{
    // In an archived space the gate's own answer is passed on, so an export is refused with the
    // same availability as a change of order.
    const EditGate &gate = spaceEditGate(space);
    return gate.isArchived() ? gate.orderChangeAvailability()
                                         : ActionAvailability::available();
}

} // namespace

// Offers two ways to the Trash. `requestTrashCards` leaves a pending request that a later command
// confirms or cancels, and `trashFiles` does the work in one call. The commands share state
// through the space's `FileTransfers`, so a request outlives the command that made it.
void registerTransferCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "requestTrashCards",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .availability = trashAvailability,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            FileTransfers &transfers = space.transfers();
            transfers.requestTrashCards(arguments.idSet("cards"));
            // Reads the request back from the transfers instead of echoing the argument, so the
            // answer shows what is really pending. If nothing is pending after the call, the list
            // is empty.
            return json{{"pendingTrashRequest", sortedIds(transfers.pendingTrashRequest().value_or(QSet<QString>()))},
                        {"otherSpaceCardCount", transfers.pendingTrashOtherSpaceCardCount()}};
        },
    });
    registry.add({
        .id = "cancelPendingTrash",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.transfers().cancelPendingTrash();
            return json::object();
        },
    });
    registry.add({
        .id = "confirmPendingTrash",
        .area = CommandArea::Cards,
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            // Takes no cards, because it acts on the request already held by the transfers. The
            // local owns the running task until the await below has finished.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                space.transfers().confirmPendingTrash();
            // The report is optional, and `executionReport` is given the empty case too, so a run
            // without a report still produces an answer.
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "trashFiles",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .availability = trashAvailability,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Hands over the cards directly, without making or confirming a pending request.
            // `space` and `arguments` are references and are not used after the await begins.
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                space.transfers().trashFiles(arguments.idSet("cards"));
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "suggestedSubdirNames",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids), requiredArgument("root", T::Text)},
                                    R"({"cards": ["c1"], "root": "/tmp/out"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const std::optional<QHash<QString, QString>> names =
                space.transfers().suggestedSubdirNames(cardsOrAll(arguments), arguments.text("root"));
            // Null means that no suggestion could be had, which is different from `{}`, a
            // suggestion without any names.
            return json{{"subdirNames", names ? namesJson(*names) : json(nullptr)}};
        },
    });
    registry.add({
        .id = "exportSelection",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({optionalArgument("cards", T::Ids), requiredArgument("root", T::Text),
                                     optionalArgument("subdirNames", T::IdMap)},
                                    R"({"cards": ["c1"], "root": "/tmp/out", "subdirNames": {"g1": "Photos"}})"),
        .availability = exportAvailability,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Without names the ones the window would suggest are used.
            FileTransfers &transfers = space.transfers();
            // These values live in the coroutine's frame, so they last until the export has
            // finished, whatever happens to the arguments meanwhile.
            const std::optional<QSet<QString>> cards = cardsOrAll(arguments);
            const QString root = arguments.text("root");
            // A given map replaces the suggestions entirely and is not merged with them. With
            // `{"g1": "Photos"}` only `g1` has a name here, and other groups are not filled in.
            std::optional<QHash<QString, QString>> names = arguments.contains("subdirNames")
                ? std::optional(arguments.idMap("subdirNames"))
                : transfers.suggestedSubdirNames(cards, root);
            // Reached only when names were left out and none could be suggested. The command then
            // ends with an empty report, before any export starts.
            if (!names)
                co_return executionReport(std::nullopt);
            QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> running =
                transfers.exportSelection(cards, root, *names);
            co_return executionReport(co_await running);
        },
    });
    registry.add({
        .id = "exportedURLs",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("plan", T::Text)}, R"({"plan": "P1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Paths keep the order in which the transfers return the URLs, and a plan without any
            // gives `[]`.
            json paths = json::array();
            for (const QUrl &url : space.transfers().exportedURLs(arguments.text("plan")))
                paths.push_back(text(url.toLocalFile()));
            return json{{"paths", paths}};
        },
    });
    registry.add({
        .id = "dismissRecentExportReport",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.transfers().dismissRecentExportReport();
            return json::object();
        },
    });
    registry.add({
        .id = "dismissTransferFailure",
        .area = CommandArea::Cards,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.transfers().dismissTransferFailure();
            return json::object();
        },
    });
}

} // namespace zelvo
