// The AI's words on groups: suggesting a group's name (and the editor it fills), naming new groups, the group
// summaries, the language of generated content, and adding chosen files.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/base/canonical_language.h"
#include "kit/store/session_store.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelvo {

using namespace command_json;

namespace {

// Collects the state from two owners: suggestions in flight and summaries come from the group AI,
// the pending edit and its suggestion from group editing. It only reads, and also serves as the
// answer of "ensureGroupSummary".
json groupAIStateJson(SessionCoordinator &coordinator)
{
    GroupAI &ai = groupAI(coordinator);
    const GroupEditing &editing = coordinator.groupEditing();
    // Started as an object, because a default JSON value is null: with no failures the answer is
    // {} and callers can look up a group without testing for null first. The two maps below do the
    // same.
    json reasons = json::object();
    for (auto it = ai.groupSummaryFailureReasons().cbegin(); it != ai.groupSummaryFailureReasons().cend(); ++it)
        reasons[text(it.key())] = text(it.value().description);
    json latest = json::object();
    for (auto it = ai.groupSummaryLatestGeneration().cbegin(); it != ai.groupSummaryLatestGeneration().cend(); ++it)
        latest[text(it.key())] = it.value();
    json truncated = json::object();
    // Only the size of each input goes out, not its content: a group "g1" whose input has 3
    // entries becomes {"g1": 3}.
    const GroupSummaryInputMap &inputs = ai.groupSummaryTruncatedInputByGroup();
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        truncated[text(it.key())] = it.value().size();
    return json{
        {"suggestionInFlight", optionalText(ai.groupRenameSuggestionInFlightId())},
        {"pendingSuggestion", optionalText(editing.pendingGroupRenameSuggestion())},
        {"pendingGroupEdit", editing.pendingGroupEdit() ? json(text(editing.pendingGroupEdit()->renameGroupId))
                                                        : json(nullptr)},
        {"prefilledFromSuggestion", editing.groupEditPrefilledFromSuggestion()},
        {"summaryGeneration", ai.groupSummaryGeneration()},
        {"summaryGenerating", optionalText(ai.groupSummaryGeneratingId())},
        {"summaryLatestGeneration", latest},
        {"summaryFailed", sortedIds(ai.groupSummaryFailedIds())},
        {"summaryFailureReasons", reasons},
        {"summaryTruncatedInput", truncated},
        {"canvasHint", optionalText(coordinator.canvasUndoHint())},
    };
}

/// Runs `step` with the caller's text model (the one "understandOnDemand" takes) once it is chosen, unless the space
/// went meanwhile.
QCoro::Task<json> withGroupAITextModel(CommandSpace &space,
                                       std::function<json(SessionCoordinator &, std::shared_ptr<ModelProvider>)> step)
{
    // Choosing the models suspends this coroutine, and the space can be closed meanwhile. The
    // guarded pointer turns null then, where a plain reference would dangle.
    const QPointer<SessionCoordinator> coordinator(&space.coordinator());
    QCoro::Task<UnderstandingModels> choosing = space.understandingModels();
    UnderstandingModels models = co_await choosing;
    // The step is not run at all in this case, and the caller gets an empty object instead of a
    // result.
    if (!coordinator)
        co_return json::object();
    // The step runs in one go from here, so the check above still holds when it starts. The text
    // model may be null when none was chosen; it is passed on like that, and the vision model is
    // not used.
    co_return step(*coordinator, std::move(models.text));
}

json groupAIAnchorText(CanonicalLanguage language)
{
    return text(canonicalLanguageRawValue(language));
}

} // namespace

void registerGroupAICommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Shared by the two commands that take a single group; each spec gets its own copy.
    const ArgumentSchema groupOnly({requiredArgument("group", T::Text)}, R"({"group": "g1"})");

    registry.add({
        .id = "groupAIState",
        .area = CommandArea::Groups,
        .run = [](CommandSpace &space, const CommandArguments &) { return groupAIStateJson(space.coordinator()); },
    });
    // The text model is the caller's (the one "understandOnDemand" takes); without one the suggestion says the AI
    // is not configured.
    registry.add({
        .id = "startSmartGroupRename",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) {
            // The lambda is no coroutine: it returns the helper's task directly. The group id is
            // read now and captured by value, because the step runs only after the model has been
            // chosen.
            return withGroupAITextModel(space, [groupId = arguments.text("group")](SessionCoordinator &coordinator,
                                                                                  std::shared_ptr<ModelProvider> text) {
                return withResult(optionalText(groupAI(coordinator).startSmartGroupRename(groupId, std::move(text))));
            });
        },
    });
    // The spec names no step, as a command that runs as a task must not record one through the
    // registry. Its answer therefore has no "recorded" or "label", even though a group may have
    // been made.
    registry.add({
        .id = "groupCardsWithSmartName",
        .area = CommandArea::Groups,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1", "c2"]})"),
        // The model is chosen before the group is made, so this runs as a task; the new group is its own step.
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) {
            // The ids travel as a set, so the order in which the caller listed the cards is not
            // kept.
            return withGroupAITextModel(space, [cardIds = arguments.idSet("cards")](SessionCoordinator &coordinator,
                                                                                   std::shared_ptr<ModelProvider> text) {
                return withResult(optionalText(groupAI(coordinator).groupCardsWithSmartName(cardIds, std::move(text))));
            });
        },
    });
    // Needs no model, so it runs at once, without the suspension the commands above go through.
    registry.add({
        .id = "consumeGroupRenameSuggestion",
        .area = CommandArea::Groups,
        .run = [](CommandSpace &space, const CommandArguments &) {
            return withResult(optionalText(space.groupEditing().consumeGroupRenameSuggestion()));
        },
    });
    registry.add({
        .id = "cancelGroupEdit",
        .area = CommandArea::Groups,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.groupEditing().cancelGroupEdit();
            return noResult();
        },
    });
    registry.add({
        .id = "ensureGroupSummary",
        .area = CommandArea::Groups,
        .arguments = groupOnly,
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) {
            return withGroupAITextModel(space, [groupId = arguments.text("group")](SessionCoordinator &coordinator,
                                                                                  std::shared_ptr<ModelProvider> text) {
                // The call gives no result of its own to report. The answer is the state right
                // after it returns; "groupAIState" reads the same fields again later.
                groupAI(coordinator).ensureGroupSummary(groupId, std::move(text));
                return groupAIStateJson(coordinator);
            });
        },
    });
    // The anchor as generated content would take it, the one stored, and the space's name for prompts.
    registry.add({
        .id = "languageAnchor",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            SessionCoordinator &coordinator = space.coordinator();
            // Each anchor ends as a language string, null or an object with "error". The separate
            // try blocks keep a failure in one from hiding the other.
            json predicted = nullptr;
            try {
                predicted = groupAIAnchorText(coordinator.predictedAnchor());
            } catch (const std::exception &error) {
                predicted = json{{"error", error.what()}};
            }
            json stored = nullptr;
            try {
                // With nothing stored, `stored` stays null, which a caller can tell apart from a
                // failed read, where it holds the error's text.
                if (const std::optional<CanonicalLanguage> anchor = coordinator.context().sessionStore().languageAnchorStrict())
                    stored = groupAIAnchorText(*anchor);
            } catch (const std::exception &error) {
                stored = json{{"error", error.what()}};
            }
            // The space's name is read outside both try blocks, so an exception from it fails the
            // whole command.
            return json{{"predicted", predicted}, {"stored", stored}, {"spaceName", text(coordinator.currentSpaceName())}};
        },
    });
    registry.add({
        .id = "addFilesByURLs",
        .area = CommandArea::Cards,
        .arguments = ArgumentSchema({requiredArgument("urls", T::Ids)}, R"({"urls": ["file:///home/me/a.txt"]})"),
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            // Kept as a list, so the files are handed over in the caller's order. `QUrl` does not
            // throw on odd text, and a bare path such as "/home/me/a.txt" gives a URL without the
            // "file" scheme, hence the full form in the example.
            QList<QUrl> urls;
            for (const QString &url : arguments.ids("urls"))
                urls.append(QUrl(url));
            QCoro::Task<void> adding = space.coordinator().addFilesByURLs(std::move(urls));
            // Answers only after the adding task has finished, and an exception from it reaches
            // the command's caller. The space is not used after this point.
            co_await adding;
            co_return noResult();
        },
    });
}

} // namespace zelvo
