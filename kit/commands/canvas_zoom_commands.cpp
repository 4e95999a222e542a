// Zooming the open space's canvas view in steps about its centre, as the menu and the zoom island do, and the
// viewport the space has stored.

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

namespace zelvo {

using namespace command_json;

namespace {

json zoomState(const ViewLink &link, bool zoomed)
{
    return json{{"zoomed", zoomed},
                {"canvasScale", link.canvasScale()},
                {"canZoomIn", link.canZoomIn()},
                {"canZoomOut", link.canZoomOut()}};
}

/// One zoom of the attached view. Without a view the space says that its canvas is not ready; nothing else happens.
CommandSpec zoomCommand(QString id, QString menuLabel, QString shortcut, bool (ViewLink::*zoom)())
{
    return {
        .id = std::move(id),
        .area = CommandArea::CanvasView,
        .menuLabel = std::move(menuLabel),
        .shortcut = std::move(shortcut),
        .run = [zoom](CommandSpace &space, const CommandArguments &) {
            const bool zoomed = (space.viewLink().*zoom)();
            if (!zoomed)
                space.showCanvasUndoHint(CanvasFeedbackLocalization::canvasNotReady());
            return zoomState(space.viewLink(), zoomed);
        },
    };
}

} // namespace

void registerCanvasZoomCommands(CommandRegistry &registry)
{
    registry.add(zoomCommand(QStringLiteral("canvasView.zoomIn"), QStringLiteral("放大"), QStringLiteral("Ctrl++"),
                             &ViewLink::zoomIn));
    registry.add(zoomCommand(QStringLiteral("canvasView.zoomOut"), QStringLiteral("缩小"), QStringLiteral("Ctrl+-"),
                             &ViewLink::zoomOut));
    registry.add(zoomCommand(QStringLiteral("canvasView.zoomReset"), QStringLiteral("实际大小"), QStringLiteral("Ctrl+0"),
                             &ViewLink::zoomReset));
    // What the space has stored of its viewport: read from the database, so a script sees when the save landed.
    registry.add({
        .id = "storedViewport",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            const SpaceContext &context = space.context();
            const std::optional<QString> stored = context.sessionStore().session(context.sessionId()).canvasViewport;
            if (!stored)
                return json{{"storedViewport", nullptr}};
            const CanvasViewport viewport = CanvasViewport::fromStoredJson(*stored);
            return json{{"storedViewport", {{"x", viewport.x}, {"y", viewport.y}, {"scale", viewport.scale}}}};
        },
    });
}

} // namespace zelvo
