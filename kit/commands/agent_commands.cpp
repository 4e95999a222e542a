// A typed instruction read by the agent over the space ("agentCommand"), and the space's search field ("search").

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/agent/agent_result.h"
#include "kit/agent/agent_step.h"
#include "kit/agent/router_error.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/card_record.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_agent.h"
#include "kit/coordinator/understanding/understanding_models.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>
#include <optional>

namespace zelvo {

using namespace command_json;

namespace {

json agentCommandIdsJson(const QSet<QString> &ids) { return sortedIds(ids); }

// paramsJSON goes out as a text like the names beside it and is not parsed into nested JSON.
json agentCommandStepJson(const AgentStep &step)
{
    return json{{"index", step.index},
                {"toolId", text(step.toolId)},
                {"displayName", text(step.displayName)},
                {"paramsJSON", text(step.paramsJSON)},
                {"resultText", text(step.resultText)},
                {"sendsContent", step.sendsContent},
                {"disclosedRefIds", agentCommandIdsJson(step.disclosedRefIds)},
                {"undeterminedRefIds", agentCommandIdsJson(step.undeterminedRefIds)}};
}

// The accessors give null for a case the outcome does not hold, so the first match decides. The
// last line dereferences exhaustedValue unchecked: a further kind of outcome needs its own branch
// before it.
json agentCommandOutcomeJson(const AgentOutcome &outcome)
{
    if (const RouterDecision *decision = outcome.decisionValue())
        return json{{"decision", decision->toJson()}};
    if (const AgentOutcome::Answered *answered = outcome.answeredValue())
        return json{{"answered", {{"message", text(answered->message)}}}};
    return json{{"exhausted", {{"message", text(outcome.exhaustedValue()->message)}}}};
}

/// The case of a run's failure and the one sentence the command bar shows for it.
json agentCommandErrorJson(const std::exception &error)
{
    // Each failure carries this sentence; the branches below add the case and, for two of them,
    // one more detail. An unknown tool named x gives text, case "unknownTool" and toolId "x".
    json result{{"text", text(CommandAgentLocalization::humanize(error))}};
    if (const auto *router = dynamic_cast<const RouterError *>(&error)) {
        // There is no default branch, so a new router case would leave the result without its
        // "case" key until it is added here.
        switch (router->errorCase()) {
        case RouterError::Case::Transport:
            result["case"] = "transport";
            // The provider's error is read only under Transport, the case that has one to report.
            result["providerCase"] = text(ModelProviderError::caseName(router->providerError()->errorCase()));
            break;
        case RouterError::Case::Undecodable:
            result["case"] = "undecodable";
            break;
        case RouterError::Case::UnknownTool:
            result["case"] = "unknownTool";
            result["toolId"] = text(router->toolId());
            break;
        case RouterError::Case::ProviderUnavailable:
            result["case"] = "providerUnavailable";
            break;
        }
    } else if (dynamic_cast<const ModelRequestCancelled *>(&error)) {
        result["case"] = "cancelled";
    } else {
        // Any other exception type lands here, told apart only by its sentence.
        result["case"] = "failed";
    }
    return result;
}

/// Runs the instruction with the caller's text model (the one "understandOnDemand" takes): every read step and
/// every send as they came, then the outcome or the failure.
QCoro::Task<json> runAgentCommand(CommandSpace &space, QString utterance, std::optional<QSet<QString>> cards)
{
    // The coordinator may be destroyed while this coroutine is suspended; the pointer then turns
    // null, and the run ends with an empty object. It is not touched after the second await, so
    // one check is enough.
    const QPointer<SessionCoordinator> coordinator(&space.coordinator());
    QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
    UnderstandingModels models = co_await choosing;
    if (!coordinator)
        co_return json::object();
    // Held by the frame: the callbacks run while the run is awaited below.
    auto steps = std::make_shared<json>(json::array());
    // The callbacks share ownership of both arrays, so each keeps a valid place to write, and what
    // they gathered stays at hand when the run throws.
    auto sends = std::make_shared<json>(json::array());
    json result;
    try {
        // Both starting the run and awaiting it lie inside the try, so an exception from either
        // becomes the "error" entry.
        QCoro::Task<AgentResult> running = agentCommand(*coordinator).agentCommand(
            std::move(utterance), std::move(cards), std::move(models.text),
            [steps](const AgentStep &step) { steps->push_back(agentCommandStepJson(step)); },
            [sends](const QList<AgentStep> &trace) { sends->push_back(json{{"stepCount", trace.size()}}); });
        const AgentResult outcome = co_await running;
        // stepCount comes from the finished trace, while "steps" below holds what the callback
        // delivered along the way.
        result["result"] = json{{"outcome", agentCommandOutcomeJson(outcome.outcome)},
                                {"stepCount", outcome.trace.size()}};
    } catch (const std::exception &error) {
        result["error"] = agentCommandErrorJson(error);
    }
    // Written on success and failure alike: a run that fails after two reported steps returns
    // "error" together with those two steps, and no "result".
    result["steps"] = *steps;
    result["sends"] = *sends;
    co_return result;
}

/// The hits on screen: the cards in navigation order, and their files in rank order.
json searchHitsJson(const Navigation &navigation, const SessionCoordinator &coordinator)
{
    json cards = json::array();
    json files = json::array();
    QSet<QString> seen;
    const CanvasSnapshot &snapshot = coordinator.publisher().snapshot();
    // Built once from the snapshot, so that each hit finds its file without another pass over all
    // the cards.
    QHash<QString, QString> fileOfCard;
    for (const CardRecord &card : snapshot.cards)
        fileOfCard.insert(card.id, card.fileRefId);
    for (const QString &cardId : navigation.searchOrderedCardIds()) {
        cards.push_back(text(cardId));
        const QString file = fileOfCard.value(cardId);
        // Several cards may show one file, which then keeps the place of its first card: hits c1,
        // c2, c3 on files f1, f2, f1 give three cards but the files f1, f2.
        if (!seen.contains(file)) {
            seen.insert(file);
            files.push_back(text(file));
        }
    }
    return json{{"searchActive", navigation.searchActive()},
                {"searchMatchCount", navigation.searchMatchCount()},
                {"searchOrderedCardIds", cards},
                {"rankedFileRefIds", files},
                {"searchNavIndex", navigation.searchNavIndex()}};
}

/// Types the query into the search field and waits for its hits, without the field's pause.
QCoro::Task<json> runSearch(CommandSpace &space, QString query)
{
    // Guards the wait below, during which the coordinator may go away.
    const QPointer<SessionCoordinator> coordinator(&space.coordinator());
    Navigation &navigation = space.navigation();
    navigation.seedSearchQuery(query);
    // Asked for after the query is seeded, so that the wait belongs to this search.
    QFuture<void> finished = navigation.searchFinished();
    co_await finished;
    if (!coordinator)
        co_return json::object();
    // Navigation is fetched again through the checked coordinator; the reference taken before the
    // wait is not relied on here.
    co_return searchHitsJson(coordinator->navigation(), *coordinator);
}

} // namespace

// Registering runs nothing: each entry describes its arguments, with an example, and its runTask
// starts a coroutine for one call.
void registerAgentCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // The text model is the caller's; without one the run fails as unavailable before anything is asked.
    registry.add({
        .id = "agentCommand",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("text", T::Text), optionalArgument("cards", T::Ids)},
                                    R"({"text": "把发票放进一个组", "cards": ["c1"]})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) {
            // Stays unset when "cards" is missing, which differs from an empty list: that one
            // arrives as an empty set.
            std::optional<QSet<QString>> cards;
            if (arguments.contains("cards"))
                cards = arguments.idSet("cards");
            // The coroutine takes the text and the cards by value, because arguments is a
            // reference that may be gone once the run suspends. The space is passed by reference
            // and has to stay valid until the coroutine has started its work on it.
            return runAgentCommand(space, arguments.text("text"), std::move(cards));
        },
    });
    registry.add({
        .id = "search",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("query", T::Text)}, R"({"query": "发票 2024"})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) {
            // The query is passed by value for the same reason as in the entry above.
            return runSearch(space, arguments.text("query"));
        },
    });
}

} // namespace zelvo
