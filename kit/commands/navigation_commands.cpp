// Showing things on the canvas: the quick preview and the preview island, revealing files, cards and groups, and
// stepping through the hits of a search.

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/file_ref_record.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

namespace zelvo {

using namespace command_json;

namespace {

// Every key is present in each answer; a missing preview URL or island file shows as null, so
// callers can test values without testing for keys.
json previewState(const CommandSpace &space)
{
    const ViewRequests &requests = space.viewRequests();
    json items = json::array();
    // toLocalFile gives an empty string for a URL that is not a local file, so such an item keeps
    // its place in the list as an empty text.
    for (const QUrl &url : requests.previewItems())
        items.push_back(text(url.toLocalFile()));
    const std::optional<FileRefRecord> islandRef = requests.previewIslandRef();
    return json{{"previewURL", requests.previewURL() ? json(text(requests.previewURL()->toLocalFile())) : json()},
                {"previewItems", items},
                {"previewIslandOpen", requests.previewIslandOpen()},
                {"previewIslandVisible", requests.previewIslandVisible()},
                {"previewIslandRef", islandRef ? json(text(islandRef->id)) : json()}};
}

/// Where a reveal left the space: the selection, a file reveal still waiting, the viewport the view shows.
json revealState(const CommandSpace &space)
{
    const Selection &selection = space.selection();
    json result{{"selectedCards", sortedIds(selection.selectedCardIds())},
                {"selectedGroup", optionalText(selection.selectedGroupId())},
                {"pendingFileReveal", optionalText(space.viewRequests().pendingFileReveal())}};
    // The view may be absent, so the pointer is tested before use. Without a view the "viewport"
    // key is left out altogether, unlike the group and the pending reveal, whose keys are always
    // written.
    if (const CanvasViewPort *view = space.viewLink().canvasView().data()) {
        const CanvasViewport viewport = view->viewport();
        result["viewport"] = json{{"x", viewport.x}, {"y", viewport.y}, {"scale", viewport.scale}};
    }
    return result;
}

// Reads the search as the navigation holds it at this moment, so callers run their step first and
// then ask for it.
json searchState(const CommandSpace &space)
{
    const Navigation &navigation = space.navigation();
    // The hits keep the navigation's own order, which is the order that matters for stepping. They
    // must not go through sortedIds as the selected cards do in revealState.
    json ordered = json::array();
    for (const QString &id : navigation.searchOrderedCardIds())
        ordered.push_back(text(id));
    return json{{"searchActive", navigation.searchActive()},
                {"searchMatchCount", navigation.searchMatchCount()},
                {"searchOrderedCardIds", ordered},
                {"searchNavIndex", navigation.searchNavIndex()}};
}

/// The steps that move the canvas need a view; without one the space says the canvas is not ready.
bool canvasReady(const CommandSpace &space)
{
    // This is more than a test: when it answers false it has also shown a hint. Call it once per
    // command, and only where the step really needs the canvas.
    if (space.viewLink().canvasView())
        return true;
    space.showCanvasUndoHint(CanvasFeedbackLocalization::canvasNotReady());
    return false;
}

} // namespace

void registerNavigationCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    // Quick preview and the preview island.
    registry.add({
        .id = "quickLook",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1"]})"),
        .menuLabel = QStringLiteral("快速预览"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The list becomes a set, so a repeated id counts once and the order given is lost:
            // ["c1", "c1"] asks for one card.
            const QStringList cards = arguments.idList("cards");
            space.viewRequests().requestQuickLook(QSet<QString>(cards.cbegin(), cards.cend()));
            return previewState(space);
        },
    });
    registry.add({
        .id = "previewIsland",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({optionalArgument("action", T::Text)}, R"({"action": "toggle"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            ViewRequests &requests = space.viewRequests();
            // Leaving the action out means "toggle". The comparison below is exact and
            // case-sensitive, so "Open" is refused, and a refused word touches none of the
            // island's operations.
            const QString action = arguments.optionalText("action").value_or(QStringLiteral("toggle"));
            if (action == u"open")
                requests.openPreviewIsland();
            else if (action == u"close")
                requests.closePreviewIsland();
            else if (action == u"toggle")
                requests.togglePreviewIsland();
            else
                arguments.refuse("action", QStringLiteral("is one of \"open\", \"close\", \"toggle\""));
            return previewState(space);
        },
    });

    // Revealing and locating.
    registry.add({
        .id = "revealFile",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("fileRef", T::Text)}, R"({"fileRef": "r1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Without a laid-out view the reveal waits for one.
            space.viewRequests().revealFileOnCanvas(arguments.text("fileRef"));
            // Answers at once, without waiting for the view. A reveal that could not happen yet
            // shows up as a "pendingFileReveal" that is not null, and cancelPendingFileReveal
            // drops it.
            return revealState(space);
        },
    });
    registry.add({
        .id = "cancelPendingFileReveal",
        .area = CommandArea::CanvasView,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.viewRequests().cancelPendingFileReveal();
            return revealState(space);
        },
    });
    registry.add({
        .id = "revealCard",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("card", T::Text)}, R"({"card": "c1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // No canvasReady test comes first here, and the answer has no "revealed" key. The
            // caller has to judge the outcome by the selection and viewport in the returned state.
            space.navigation().revealCardOnCanvas(arguments.text("card"));
            return revealState(space);
        },
    });
    registry.add({
        .id = "revealPath",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("path", T::Text)}, R"({"path": "/home/u/a.txt"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Works like revealCard but leaves it to the navigation to find the card for the path;
            // the path is passed on as given, without a check here that it exists.
            space.navigation().revealCardOnCanvasForPath(arguments.text("path"));
            return revealState(space);
        },
    });
    // Registers one command for a Navigation method that takes a group id, so the group commands
    // share one schema and one answer. The registry is captured by reference because the helper
    // runs only during registration, while the stored handler keeps its own copy of the method
    // pointer.
    const auto groupStep = [&registry](const char *id, void (Navigation::*operation)(const QString &)) {
        registry.add({
            .id = QString::fromLatin1(id),
            .area = CommandArea::CanvasView,
            .arguments = ArgumentSchema({requiredArgument("group", T::Text)}, R"({"group": "g1"})"),
            .run = [operation](CommandSpace &space, const CommandArguments &arguments) {
                // Without a view the method is not called, yet the state is still returned.
                // "revealed" therefore says that a canvas was there, not that the group was found.
                const bool ready = canvasReady(space);
                if (ready)
                    (space.navigation().*operation)(arguments.text("group"));
                json result = revealState(space);
                result["revealed"] = ready;
                return result;
            },
        });
    };
    // Each of these differs only in the method it calls. A further group command fits here if its
    // method has the same signature, a const QString reference in and nothing out.
    groupStep("revealGroup", &Navigation::revealGroup);
    groupStep("selectGroupOnCanvas", &Navigation::selectGroupOnCanvas);
    groupStep("locateGroup", &Navigation::locateGroup);

    // The hits of a search.
    registry.add({
        .id = "revealSearchHits",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("fileRefs", T::Ids)}, R"({"fileRefs": ["r1", "r2"]})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The hits are set before searchState reads them, so the counts and the order in the
            // answer belong to this search. The text returned by the navigation is added under
            // "text".
            const QString feedback = space.navigation().revealSearchHits(arguments.ids("fileRefs"));
            json result = searchState(space);
            result["text"] = text(feedback);
            return result;
        },
    });
    registry.add({
        .id = "focusMatch",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("step", T::Integer)}, R"({"step": 1})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The step goes through unbounded, negative values included. A step of 1 makes the
            // same call as focusNextMatch and -1 the same as focusPrevMatch.
            space.navigation().focusMatch(arguments.integer("step"));
            json result = searchState(space);
            // The two states share no key, so merging them loses nothing. A key added to either
            // one should stay distinct, because the later value would replace the earlier.
            result.update(revealState(space));
            return result;
        },
    });
    // Builds the commands that need no argument. The step is captured by value, since the handler
    // runs long after this helper has returned.
    const auto matchStep = [&registry](const char *id, qint64 step) {
        registry.add({
            .id = QString::fromLatin1(id),
            .area = CommandArea::CanvasView,
            .run = [step](CommandSpace &space, const CommandArguments &) {
                space.navigation().focusMatch(step);
                json result = searchState(space);
                result.update(revealState(space));
                return result;
            },
        });
    };
    // The sign gives the direction, and what happens past the first or last hit is decided in
    // focusMatch, not here.
    matchStep("focusNextMatch", 1);
    matchStep("focusPrevMatch", -1);
    registry.add({
        .id = "clearSearch",
        .area = CommandArea::CanvasView,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // Only the search state is answered; the selection and viewport are not part of it, so
            // read them through another command if they matter.
            space.navigation().clearSearch();
            return searchState(space);
        },
    });
}

} // namespace zelvo
