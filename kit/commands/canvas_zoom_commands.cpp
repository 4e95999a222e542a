// Zooming the open space's canvas view in steps about its centre, as the menu and the zoom island do.

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/commands/canvas_zoom.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include <functional>

namespace zelvo {

using namespace command_json;

namespace {

/// Zooms the attached view to the scale `next` gives for its current one. Without a view the space says that its
/// canvas is not ready; nothing else happens.
CommandSpec zoomCommand(QString id, std::function<double(double)> next)
{
    return {
        .id = std::move(id),
        .area = CommandArea::CanvasView,
        .run = [next = std::move(next)](CommandSpace &space, const CommandArguments &) {
            SessionCoordinator &coordinator = space.coordinator();
            CanvasViewPort *view = coordinator.viewLink().canvasView();
            if (!view) {
                coordinator.showCanvasUndoHint(CanvasFeedbackLocalization::canvasNotReady());
                return json{{"zoomed", false}, {"canvasScale", coordinator.viewLink().canvasScale()}};
            }
            view->zoomAboutCentre(next(view->scale()));
            return json{{"zoomed", true}, {"canvasScale", coordinator.viewLink().canvasScale()}};
        },
    };
}

} // namespace

void registerCanvasZoomCommands(CommandRegistry &registry)
{
    registry.add(zoomCommand(QStringLiteral("canvasView.zoomIn"),
                             [](double scale) { return scale * CanvasZoom::inFactor; }));
    registry.add(zoomCommand(QStringLiteral("canvasView.zoomOut"),
                             [](double scale) { return scale * CanvasZoom::outFactor; }));
    registry.add(zoomCommand(QStringLiteral("canvasView.zoomReset"), [](double) { return 1.0; }));
}

} // namespace zelvo
