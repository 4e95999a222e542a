// Where loose cards could go: the pending suggestions, taking them in, accepting and ignoring them.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator_relocation.h"

namespace zelvo {

using namespace command_json;

namespace {

json relocationState(SessionCoordinator &coordinator)
{
    const RelocationSuggestions &relocation = relocationSuggestions(coordinator);
    json pending = json::array();
    for (const AggregationSuggestion &suggestion : relocation.pendingSuggestions()) {
        json entry{{"id", text(suggestion.id)}};
        if (suggestion.cardId)
            entry["card"] = text(*suggestion.cardId);
        if (const std::optional<QString> leaf = suggestion.leafId())
            entry["group"] = text(*leaf);
        if (!suggestion.filePath.isEmpty())
            entry["path"] = text(suggestion.filePath);
        pending.push_back(entry);
    }
    return json{{"pending", pending},
                {"processed", sortedIds(relocation.processedRelocateCardIds())},
                {"unmatched", relocation.relocateUnmatchedCount()},
                {"loose", relocation.looseCardCount()}};
}

} // namespace

void registerRelocationCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    const CommandSpec::Availability takesChanges = [](const SessionCoordinator &space) {
        return spaceEditGate(space).orderChangeAvailability();
    };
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
                each.id = each.cardId.value_or(each.filePath);
                if (const std::optional<QString> group = entry.optionalText("group"))
                    each.placement = AggregationSuggestion::ExistingGroup{*group};
                else if (each.cardId)
                    each.placement = AggregationSuggestion::Loose{};
                suggestions.append(each);
            }
            relocationSuggestions(space.coordinator()).ingestSuggestions(suggestions);
            return relocationState(space.coordinator());
        },
    });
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
            relocationSuggestions(space.coordinator()).ignoreSuggestion(arguments.text("id"));
            return relocationState(space.coordinator());
        },
    });
    registry.add({
        .id = "acceptAllSuggestions",
        .area = CommandArea::Groups,
        .step = CanvasStep::AcceptSuggestions,
        .run = [](CommandSpace &space, const CommandArguments &) {
            relocationSuggestions(space.coordinator()).acceptAllSuggestions();
            return relocationState(space.coordinator());
        },
    });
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
