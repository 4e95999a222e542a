// What the canvas view asks of the space beyond edits: comparing files, escape, and the viewport it shows.

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/file_ref_record.h"
#include "kit/vocabulary/design_tokens_metrics.h"

namespace zelvo {

using namespace command_json;

namespace {

// Both compare commands answer through this. It reads the view requests afresh, so call it after
// the change it reports. The ids keep the order of `compareRefs()`, and a hint that is not set
// becomes null: with nothing compared and no hint the answer is {"compareRefs": [],
// "compareLimitHint": null}.
json compareState(const CommandSpace &space)
{
    json refs = json::array();
    for (const FileRefRecord &ref : space.viewRequests().compareRefs())
        refs.push_back(text(ref.id));
    return json{{"compareRefs", refs}, {"compareLimitHint", optionalText(space.viewRequests().compareLimitHint())}};
}

} // namespace

// None of these commands names a canvas step, so none records history, and none sets an
// availability, so each may run at any time. A command added here that edits the canvas needs
// `.step`.
void registerCanvasViewCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "compare",
        .area = CommandArea::CanvasView,
        .arguments = ArgumentSchema({requiredArgument("cards", T::Ids)}, R"({"cards": ["c1", "c2"]})"),
        .actionKind = CanvasActionKind::Compare,
        .menuLabel = QStringLiteral("并排对比"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // `idList` drops repeats and keeps the order of first mention: ["c2", "c1", "c2"] asks
            // to compare c2, then c1.
            space.viewRequests().requestCompare(arguments.idList("cards"));
            // Read after the request, so the caller gets the refs the space now holds rather than
            // an echo of the ids it sent.
            return compareState(space);
        },
    });
    registry.add({
        .id = "closeCompare",
        .area = CommandArea::CanvasView,
        .run = [](CommandSpace &space, const CommandArguments &) {
            space.viewRequests().closeCompare();
            return compareState(space);
        },
    });
    registry.add({
        .id = "escape",
        .area = CommandArea::CanvasView,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // The handler runs while the answer is being built, and its return value is the only
            // thing the caller learns about the key press.
            return json{{"consumed", space.viewRequests().canvasViewHandleEscape()}};
        },
    });
    registry.add({
        .id = "viewport",
        .area = CommandArea::CanvasView,
        // A scale from outside is refused beyond the zoom range, not clamped: what the script asked is not what the
        // view would show.
        .arguments = ArgumentSchema({requiredArgument("x", T::Number), requiredArgument("y", T::Number),
                                     requiredArgument("scale", T::Number)
                                         .between(DesignTokens::Metrics::canvasMinZoom,
                                                  DesignTokens::Metrics::canvasMaxZoom)},
                                    R"({"x": 0, "y": 0, "scale": 1.5})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Stored once the clock passes the save delay.
            space.viewLink().viewDidChangeViewport(
                CanvasViewport{arguments.number("x"), arguments.number("y"), arguments.number("scale")});
            // The scale is read back from the link instead of being copied from the argument. The
            // position is not answered; "storedViewport" shows it once the save has landed.
            return json{{"canvasScale", space.viewLink().canvasScale()}};
        },
    });
}

} // namespace zelvo
