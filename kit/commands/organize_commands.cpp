// AI organize of a space: starting, pausing, resuming and cancelling a run, and deciding on its proposal.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_organize.h"

namespace zelvo {

using namespace command_json;

namespace {

// Groups are printed flat, each with its own id. Nesting is expressed only by the "parent" key,
// which a reader has to follow to rebuild the tree.
json organizeProposalJson(const OrganizeProposal &proposal)
{
    json groups = json::array();
    for (const OrganizeProposal::Group &group : proposal.groups) {
        // "refs" starts as an empty array, so a group without files prints [] and the push_back
        // below has an array to append to.
        json entry{{"id", text(group.id)}, {"name", text(group.name)}, {"refs", json::array()}};
        for (const QString &ref : group.fileRefIds)
            entry["refs"].push_back(text(ref));
        // Left out for a group without a parent, so the absence of the key marks the top level.
        if (group.parentId)
            entry["parent"] = text(*group.parentId);
        groups.push_back(entry);
    }
    json unsorted = json::array();
    for (const QString &ref : proposal.unsorted)
        unsorted.push_back(text(ref));
    json result{{"groups", groups}, {"unsorted", unsorted}};
    // Present only when the proposal came from a fallback; the reason is printed by name and not
    // as a number.
    if (const std::optional<OrganizeProposal::FallbackReason> reason = proposal.fallbackReason())
        result["fallback"] = text(OrganizeProposal::fallbackReasonName(*reason));
    return result;
}

// The first five keys are always there. Progress, proposal, truncated count and message are added
// only when they hold a value, so a reader must test for the key and not for null.
json organizeStateJson(SessionCoordinator &coordinator)
{
    const Organize &state = organize(coordinator);
    json result{{"running", state.smartOrganizeRunning()},
                {"paused", state.organizePaused()},
                {"generation", state.organizeGeneration()},
                {"skipped", sortedIds(state.organizeMultiReferenceSkippedRefIds())},
                {"dissolve", state.proposalDissolveGroupCount()}};
    // The optional is bound by reference and tested in one step. A phase other than Understanding
    // prints as "organizing", so a new phase would be reported under that word until it gets its
    // own.
    if (const OptOrganizeProgress &progress = state.organizeProgress()) {
        result["progress"] = json{{"phase", progress->phase == OrganizePhase::Understanding ? "understanding" : "organizing"},
                                  {"done", progress->done},
                                  {"total", progress->total},
                                  {"current", text(progress->current)}};
    }
    if (const OptOrganizeProposal &proposal = state.organizeProposal())
        result["proposal"] = organizeProposalJson(*proposal);
    // The test is for the presence of a count, not for a count above zero: a stored 0 is still
    // printed.
    if (const OptCount &truncated = state.organizeTruncatedCount())
        result["truncated"] = *truncated;
    // The message comes from the coordinator and not from the organize state, so it is not tied to
    // a run and may be there while nothing is running.
    if (const std::optional<QString> message = coordinator.lastCommandMessage())
        result["lastCommandMessage"] = text(*message);
    return result;
}

} // namespace

void registerOrganizeCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Wraps an operation on Organize into a handler that performs it and then answers with the
    // state. The operation is copied into the handler, which outlives this function. It does not
    // settle the space, so an operation whose effect lands later needs its own handler, as
    // acceptProposal has.
    const auto stateAfter = [](auto operation) {
        return [operation](CommandSpace &space, const CommandArguments &arguments) {
            operation(organize(space.coordinator()), arguments);
            return organizeStateJson(space.coordinator());
        };
    };
    registry.add({
        .id = "organize",
        .area = CommandArea::Groups,
        .run = [](CommandSpace &space, const CommandArguments &) { return organizeStateJson(space.coordinator()); },
    });
    // Without model options the run groups by file type.
    registry.add({
        .id = "startSmartOrganize",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({optionalArgument("group", T::Text), optionalArgument("instruction", T::Text),
                                     optionalArgument("cards", T::Ids)},
                                    R"({"cards": ["c1", "c2"], "instruction": "by project"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // An omitted "cards" is passed as no choice at all, whereas an empty list is passed as
            // an empty set; the two must stay distinct. The call may return a text for the user,
            // which is added as "feedback" next to the state.
            const std::optional<QString> feedback = organize(space.coordinator())
                .startSmartOrganize({}, arguments.optionalText("group"), arguments.optionalText("instruction"),
                                    arguments.contains("cards") ? std::optional(arguments.idSet("cards")) : std::nullopt);
            json result = organizeStateJson(space.coordinator());
            if (feedback)
                result["feedback"] = text(*feedback);
            return result;
        },
    });
    // Pause, resume and cancel take no argument and report no failure of their own; "running" and
    // "paused" in the answer show where the run stands afterwards.
    registry.add({.id = "pauseOrganize", .area = CommandArea::Groups,
                  .run = stateAfter([](Organize &o, const CommandArguments &) { o.pauseOrganize(); })});
    registry.add({.id = "resumeOrganize", .area = CommandArea::Groups,
                  .run = stateAfter([](Organize &o, const CommandArguments &) { o.resumeOrganize(); })});
    registry.add({.id = "cancelOrganize", .area = CommandArea::Groups,
                  .run = stateAfter([](Organize &o, const CommandArguments &) { o.cancelOrganize(); })});
    registry.add({
        .id = "renameProposalGroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("name", T::Text)},
                                    R"({"group": "g0", "name": "Invoices"})"),
        .run = stateAfter([](Organize &o, const CommandArguments &arguments) {
            // Both texts are passed on as given. The proposal in the returned state shows whether
            // the new name took.
            o.renameProposalGroup(arguments.text("group"), arguments.text("name"));
        }),
    });
    // The groups are written off the GUI thread: the state is printed once they landed.
    registry.add({.id = "acceptProposal", .area = CommandArea::Groups, .run = [](CommandSpace &space, const CommandArguments &) {
                      // The order counts: the state is read only after settle has let the writing
                      // finish. Read straight after acceptProposal, it could still show the space
                      // before the groups landed.
                      organize(space.coordinator()).acceptProposal();
                      space.settle();
                      return organizeStateJson(space.coordinator());
                  }});
    registry.add({.id = "cancelProposal", .area = CommandArea::Groups,
                  .run = stateAfter([](Organize &o, const CommandArguments &) { o.cancelProposal(); })});
    // One group of every card of the files, as a command result makes it.
    registry.add({
        .id = "materializeCreateGroup",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("name", T::Text), requiredArgument("refs", T::Ids)},
                                    R"({"name": "Invoices", "refs": ["r1", "r2"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The refs are passed as a set, so a file named twice counts once. The answer holds
            // just the new group's id, or null when no group was made, and not the organize state.
            const std::optional<QString> made = space.coordinator().groupEditing().materializeCreateGroup(
                arguments.text("name"), arguments.idSet("refs"));
            return json{{"group", made ? json(text(*made)) : json(nullptr)}};
        },
    });
}

} // namespace zelvo
