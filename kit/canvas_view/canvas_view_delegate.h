#pragma once

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/stack_browse_presentation.h"
#include "kit/canvas_view/canvas_view_delegate_types.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/vocabulary/cross_space_transfer_mode.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/shelf_transfer_mode.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

class QMimeData;

namespace zelvo {

class CanvasView;

/// The one channel from the canvas view to its controller: every gesture, menu command, drop and keyboard command
/// becomes a call here, and every question the view asks before it offers something is an operation with a result.
/// Drags and drops run registered commands (`runCommand`) with the places the view put things as arguments; the
/// view shows the drop at once, and a controller that refuses it publishes the stored state again. Operations with
/// a body fall back on the narrower ones, so a controller that implements only the pure operations still receives
/// every request. The view holds its delegate weakly.
class CanvasViewDelegate
{
public:
    using CardGroupChange = CanvasSelectionDrop::CardGroupChange;
    using GroupFrame = CanvasSelectionDrop::GroupFrame;

    virtual ~CanvasViewDelegate() = default;

    /// Runs the registered space command `commandId` with `arguments` (a JSON object): the way every menu item, key
    /// and drop of the view that has a command of its own reaches the space. The view hands over what only it knows
    /// (the cards' targets of an alignment, where a drag let go of cards and groups) as arguments. Answers the
    /// command's result (a JSON object), or null when nothing ran: the space refused the command, it failed, or there
    /// is no space. Nothing runs by default.
    virtual nlohmann::json runCommand(CanvasView &view, const QString &commandId, const nlohmann::json &arguments);

    // Groups and blocks.
    /// Allowed exactly when order changes are.
    virtual bool canEditGroupLayout(CanvasView &view, const QString &groupId);
    virtual bool canSetGroupDisplayStyle(CanvasView &view, const QString &groupId) = 0;

    // Selection.
    virtual void didChangeSelection(CanvasView &view, const QSet<QString> &cardIds) = 0;
    virtual void didChangeSelection(CanvasView &view, const QSet<QString> &cardIds, const QSet<QString> &groupIds);

    // Drops and drags across the canvas's edge.
    /// The local files the drop carries go to `didDropFiles`; false when it carries none.
    virtual bool didDropExternalPasteboard(CanvasView &view, const QMimeData &data, QPointF canvasPoint);
    virtual void didDropFiles(CanvasView &view, const QList<QUrl> &files, QPointF canvasPoint) = 0;
    virtual void didChangeExternalAppDragTargeting(CanvasView &, bool) {}
    virtual void didEndExternalAppDragSession(CanvasView &) {}

    // Grouping and blocks made from cards.
    virtual void didRequestGroupWithSmartNameFor(CanvasView &, const QStringList &) {}
    virtual void didFocusCalendarSlot(CanvasView &, const QString &, const std::optional<QString> &) {}

    // Groups.
    virtual void didDoubleClickGroupTitle(CanvasView &view, const QString &groupId) = 0;
    /// Every group unless it is expand-locked in the view's current snapshot (none without a snapshot).
    virtual bool canToggleGroupCollapse(CanvasView &view, const QString &groupId);
    virtual void didChangeViewport(CanvasView &view, const CanvasViewport &viewport) = 0;

    // Cards.
    virtual void didDoubleClickCard(CanvasView &, const QString &) {}

    // The menus and whole-space commands.
    virtual CanvasMenuContext menuContext(CanvasView &) { return CanvasMenuContext(); }
    virtual void didSelectGroup(CanvasView &, const QString &) {}

    // Dragging out of the canvas.
    virtual void didChangeDraggingOut(CanvasView &, bool) {}
    virtual void didBeginDraggingOut(CanvasView &, const QList<QUrl> &) {}
    virtual void didBeginDraggingOutGroup(CanvasView &, const QString &) {}
    virtual bool allowsAgentContextGroupDrop(CanvasView &) { return false; }
    /// Refused in an archived space, as the menu context tells.
    virtual bool allowsOrderChanges(CanvasView &view);
    virtual void didBeginAgentContextDragCards(CanvasView &, const QStringList &) {}
    virtual double appDockDropZoneWidth(CanvasView &) { return 0; }
    /// A null rectangle when there is no shelf there.
    virtual QRectF shelfDropZone(CanvasView &, QPointF) { return QRectF(); }

    // Undo and redo of canvas edits.
    virtual bool canUndoCanvasMutation(CanvasView &) { return false; }
    virtual bool undoCanvasMutation(CanvasView &) { return false; }
    virtual bool canRedoCanvasMutation(CanvasView &) { return false; }
    virtual bool redoCanvasMutation(CanvasView &) { return false; }

    // Previews, the stack browser and the rest of the menu commands.
    virtual void didRequestQuickLook(CanvasView &, const QStringList &) {}
    /// Whether the controller consumed the key.
    virtual bool handleEscape(CanvasView &) { return false; }
    virtual void didChangeStackBrowse(CanvasView &, const std::optional<StackBrowsePresentation> &) {}
    virtual bool isCompareOverlayActive(CanvasView &) { return false; }

    // Association links.
    virtual void didSelectAssociation(CanvasView &, const QString &) {}
};

} // namespace zelvo
