// Where loose cards could go: the pending suggestions, taking them in, accepting and ignoring them, the runs that
// look for groups, and placing a card in a group.

#include "kit/commands/command_arguments.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/understanding/understanding_models.h"

#include <QPointer>

namespace zelvo {

using namespace command_json;

namespace {

// The common answer of most commands here. Inside a pending entry the keys for card, group and
// path appear only when they have a value, while the keys of the state itself are always written.
json relocationState(SessionCoordinator &coordinator)
{
    const RelocationSuggestions &relocation = relocationSuggestions(coordinator);
    json pending = json::array();
    for (const AggregationSuggestion &suggestion : relocation.pendingSuggestions()) {
        json entry{{"id", text(suggestion.id)}};
        if (suggestion.cardId)
            entry["card"] = text(*suggestion.cardId);
        // The group is whatever leafId yields for the suggestion; when it yields nothing, as it
        // may for a card with no target group, the key is missing.
        if (const std::optional<QString> leaf = suggestion.leafId())
            entry["group"] = text(*leaf);
        if (!suggestion.filePath.isEmpty())
            entry["path"] = text(suggestion.filePath);
        pending.push_back(entry);
    }
    // An explicit object, so that an empty map prints {} and not null. The map's keys and values
    // are both turned into text.
    json judged = json::object();
    const StringMap &looseJudged = relocation.relocateLooseJudged();
    for (auto it = looseJudged.cbegin(); it != looseJudged.cend(); ++it)
        judged[text(it.key())] = text(it.value());
    // "truncated" starts as null and is overwritten below if there is a count. This keeps the key
    // present, unlike the one in organizeStateJson, which is left out.
    json state{{"pending", pending},
               {"processed", sortedIds(relocation.processedRelocateCardIds())},
               {"unmatched", relocation.relocateUnmatchedCount()},
               {"loose", relocation.looseCardCount()},
               {"judged", judged},
               {"inFlight", relocation.relocateInFlight()},
               {"activeBatches", relocation.activeRelocateBatches()},
               {"truncated", nullptr}};
    if (const std::optional<qint64> truncated = relocation.relocateTruncatedCount())
        state["truncated"] = *truncated;
    return state;
}

} // namespace

void registerRelocationCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Shared by acceptSuggestion and positionCardInGroup, which change the canvas for one card. It
    // captures nothing and asks the edit gate of the coordinator it is handed, so one copy serves
    // every space.
    const CommandSpec::Availability takesChanges = [](const SessionCoordinator &space) {
        return spaceEditGate(space).orderChangeAvailability();
    };
    // Describes one entry of the "suggestions" list. All its fields are optional, because an entry
    // names either a card or a file; which one it is gets settled in the loop of
    // ingestSuggestions.
    const ArgumentSchema suggestion({optionalArgument("card", T::Text), optionalArgument("group", T::Text),
                                     optionalArgument("path", T::Text)},
                                    R"({"card": "C1", "group": "G1"})");
    registry.add({
        .id = "suggestions",
        .area = CommandArea::Groups,
        .run = [](CommandSpace &space, const CommandArguments &) { return relocationState(space.coordinator()); },
    });
    // What a relocation run leaves: one suggestion per card (its id the card's), or a file to add.
    registry.add({
        .id = "ingestSuggestions",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("suggestions", T::Objects).withFields(suggestion)},
                                    R"({"suggestions": [{"card": "C1", "group": "G1"}, {"path": "/home/me/a.txt"}]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            AggregationSuggestionList suggestions;
            for (const CommandArguments &entry : arguments.objects("suggestions")) {
                AggregationSuggestion each;
                each.cardId = entry.optionalText("card");
                each.filePath = entry.optionalText("path").value_or(QString());
                // The card's id comes first and the path stands in only without a card. {"card":
                // "C1", "group": "G1"} gets the id C1, and {"path": "/home/me/a.txt"} gets the
                // path as its id. This is the id to pass to acceptSuggestion and ignoreSuggestion.
                each.id = each.cardId.value_or(each.filePath);
                // A group wins for cards and files alike. A card without a group is marked loose,
                // and a file without a group keeps the default placement, since there is no card
                // yet that could lie loose.
                if (const std::optional<QString> group = entry.optionalText("group"))
                    each.placement = AggregationSuggestion::ExistingGroup{*group};
                else if (each.cardId)
                    each.placement = AggregationSuggestion::Loose{};
                suggestions.append(each);
            }
            // The list is handed over in one call once all entries are built, so the suggestions
            // arrive together and not one at a time.
            relocationSuggestions(space.coordinator()).ingestSuggestions(suggestions);
            return relocationState(space.coordinator());
        },
    });
    // One schema for accepting and ignoring, as both take the "id" that relocationState prints for
    // a pending entry.
    const ArgumentSchema oneId({requiredArgument("id", T::Text)}, R"({"id": "C1"})");
    registry.add({
        .id = "acceptSuggestion",
        .area = CommandArea::Groups,
        .arguments = oneId,
        .availability = takesChanges,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            relocationSuggestions(space.coordinator()).acceptSuggestion(arguments.text("id"));
            return relocationState(space.coordinator());
        },
    });
    registry.add({
        .id = "ignoreSuggestion",
        .area = CommandArea::Groups,
        .arguments = oneId,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // No availability is set, unlike for acceptSuggestion: ignoring is not held back by
            // the edit gate through this command.
            relocationSuggestions(space.coordinator()).ignoreSuggestion(arguments.text("id"));
            return relocationState(space.coordinator());
        },
    });
    // The user's request for the loose cards of these files (only the chosen cards when given), with the caller's
    // text model; answers the text the user reads.
    registry.add({
        .id = "startManualRelocate",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("refs", T::Ids), optionalArgument("cards", T::Ids)},
                                    R"({"refs": ["r1", "r2"], "cards": ["c1"]})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Held as a QPointer because the wait for the models below can outlast the
            // coordinator. The pointer turns null when the object is destroyed, where a plain
            // reference would dangle.
            const QPointer<SessionCoordinator> coordinator(&space.coordinator());
            // The arguments are read into locals before the first suspension. The locals live in
            // the coroutine's frame, so nothing after the await depends on the arguments
            // reference.
            const QSet<QString> refs = arguments.idSet("refs");
            const std::optional<QSet<QString>> cards =
                arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt;
            QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
            UnderstandingModels models = co_await choosing;
            // The coordinator went away during the wait, so there is no state to print and the
            // answer is an empty object. No await follows this check, which is why one test is
            // enough for the lines below.
            if (!coordinator)
                co_return json::object();
            // Only the text model is handed over, and it is moved because models is not used
            // again. The returned message is added to a state read after the run was started.
            const QString message =
                relocationSuggestions(*coordinator).startManualRelocate(refs, cards, std::move(models.text));
            json state = relocationState(*coordinator);
            state["message"] = text(message);
            co_return state;
        },
    });
    // New loose cards landed: an automatic run 4 s after the last such request.
    registry.add({
        .id = "scheduleRelocate",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Answers right away. The run comes only after its delay, so the state printed here is
            // the one at scheduling time, without that run's suggestions.
            relocationSuggestions(space.coordinator()).scheduleRelocate(arguments.idList("cards"));
            return relocationState(space.coordinator());
        },
    });
    // The card's free place and z-order in the group, written without making it a member.
    registry.add({
        .id = "positionCardInGroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("card", T::Text), requiredArgument("group", T::Text)},
                                    R"({"card": "c1", "group": "g1"})"),
        .availability = takesChanges,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The answer is a bare yes or no: "placed" false gives no reason, and the relocation
            // state is not included because no suggestion is involved.
            const bool placed =
                positionCardInGroup(space.coordinator(), arguments.text("card"), arguments.text("group"));
            return json{{"placed", placed}};
        },
    });
    // Carries a canvas step in place of the takesChanges check that acceptSuggestion uses. The
    // pending entries are not listed by the caller; the call covers those the coordinator holds.
    registry.add({
        .id = "acceptAllSuggestions",
        .area = CommandArea::Groups,
        .step = CanvasStep::AcceptSuggestions,
        .run = [](CommandSpace &space, const CommandArguments &) {
            relocationSuggestions(space.coordinator()).acceptAllSuggestions();
            return relocationState(space.coordinator());
        },
    });
    // Like ignoreSuggestion, it declares neither an availability nor a canvas step. The returned
    // state shows what is still pending afterwards.
    registry.add({
        .id = "ignoreAllSuggestions",
        .area = CommandArea::Groups,
        .run = [](CommandSpace &space, const CommandArguments &) {
            relocationSuggestions(space.coordinator()).ignoreAllSuggestions();
            return relocationState(space.coordinator());
        },
    });
}

} // namespace zelvo
