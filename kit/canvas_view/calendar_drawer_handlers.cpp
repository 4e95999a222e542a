/*
 * Connects the day drawer's callbacks to the canvas: a click changes the selection, a drag updates
 * the cursor and the lane highlights, and a drop becomes a command for the view's delegate.
 * installCalendarDrawerHandlers sets the callbacks, and each one forwards to a function that reads
 * the view's current snapshot. Points arrive in window coordinates and are converted to canvas
 * coordinates before they are compared with lanes. The functions in CalendarDrawerRules work on
 * their arguments alone, without a view or controller.
 */
#include "kit/canvas_view/calendar_drawer_handlers.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_drop_arguments.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/point_queries.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace CalendarDrawerRules {

// Ctrl is tested first, so Ctrl with Shift toggles. From {a, b}, Ctrl on a gives {b}, Shift on c
// gives {a, b, c} and a plain click on c gives {c}. Shift adds just the clicked item, not the rows
// in between.
QSet<QString> clickedSelection(const QSet<QString> &selection, const QString &itemId, Qt::KeyboardModifiers flags)
{
    if (flags & Qt::ControlModifier) {
        QSet<QString> next = selection;
        if (next.contains(itemId))
            next.remove(itemId);
        else
            next.insert(itemId);
        return next;
    }
    if (flags & Qt::ShiftModifier)
        return selection | QSet<QString>{itemId};
    return {itemId};
}

// With 7 days, lanes 0 and 2 to 8 accept a drop, while 1, 9 and above refuse it.
bool laneAcceptsDrop(int lane, int dayCount)
{
    return lane == 0 || (lane >= 2 && lane <= dayCount + 1);
}

// Moves the dragged card and the selected cards of this block, in snapshot order; selected cards
// in other groups stay where they are. The dragged card is included even if it is not selected.
// Every card is centred on the same point and keeps its z order.
QList<CardMove> dropMoves(const CanvasSnapshot &snapshot, const QSet<QString> &selection, const QString &itemId,
                          const QString &blockId, QPointF point, const QHash<QString, QRectF> &itemFrames)
{
    QList<CardMove> moves;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId != blockId || (card.id != itemId && !selection.contains(card.id)))
            continue;
        const auto frame = itemFrames.constFind(card.id);
        // A card without a frame in the layout is taken as 126 by 28: dropped at (200, 100), its
        // top left corner becomes (137, 86).
        const QSizeF size = frame != itemFrames.cend() ? frame->size() : QSizeF(126, 28);
        moves.append(CardMove{card.id, point.x() - size.width() / 2, point.y() - size.height() / 2, card.zOrder});
    }
    return moves;
}

} // namespace CalendarDrawerRules

namespace {

const GroupRecord *calendarDrawerGroup(const CanvasSnapshot &snapshot, const QString &id)
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

QPointF calendarDrawerCanvasPoint(const CanvasView &view, QPointF windowPoint)
{
    // The point is relative to the window, which contains the viewport, so mapFrom can walk down
    // to it. The position is rounded to whole pixels on the way.
    const QWidget *window = view.window();
    return view.canvasPoint(QPointF(view.viewport()->mapFrom(window, windowPoint.toPoint())));
}

// Both the drag feedback and the drop ask this, so a lane does not light up where the drop would
// be refused for not reaching the canvas.
bool calendarDrawerReachesCanvas(const CanvasView &view, QPointF windowPoint)
{
    return CanvasPointQueries::calendarDropReachesCanvas(&view, view.calendarDrawer(),
                                                         view.calendarPanelExternallyHosted, windowPoint.toPoint());
}

void calendarDrawerSelect(CanvasView &view, CanvasController &controller, const CalendarDayDrawer::Item &item,
                          Qt::KeyboardModifiers flags)
{
    CanvasSelection &selection = controller.selection();
    // Modifiers have no effect on a group row, and its selection change is announced by a separate
    // call.
    if (item.isGroup) {
        selection.selectGroup(item.id);
        selection.notifyCanvasSelection();
    } else {
        selection.setSelection(CalendarDrawerRules::clickedSelection(selection.selection(), item.id, flags), true);
    }
    // Refreshes the drawer from the snapshot already shown, since a click changes the selection
    // but not the content.
    if (const std::optional<CanvasSnapshot> &shown = view.currentSnapshot())
        view.updateCalendarDrawer(*shown);
}

void calendarDrawerDrag(CanvasView &view, const CalendarDayDrawer::Item &item, std::optional<QPointF> windowPoint,
                        Qt::KeyboardModifiers flags)
{
    const std::optional<CanvasSnapshot> &shown = view.currentSnapshot();
    if (!shown)
        return;
    CalendarDayDrawer *drawer = view.calendarDrawer();
    const bool copying = windowPoint && (flags & Qt::ControlModifier) && !item.isGroup;
    // point below is set whenever windowPoint is, so a true value here also means that *point can
    // be read.
    const bool reaches = windowPoint && calendarDrawerReachesCanvas(view, *windowPoint);
    const std::optional<QPointF> point =
        windowPoint ? std::optional<QPointF>(calendarDrawerCanvasPoint(view, *windowPoint)) : std::nullopt;

    // Copy feedback: a copy is allowed only on a day lane of the drawer's own block.
    bool copyAllowed = false;
    if (copying && reaches && view.calendarDrawerGroupId()) {
        if (const GroupRecord *block = calendarDrawerGroup(*shown, *view.calendarDrawerGroupId())) {
            const std::optional<FlowBlockLayout::Result> layout = DrawnFrames::flowLayoutResult(*block, *shown);
            if (layout && FlowBlockLayout::laneIndex(*point, *layout))
                copyAllowed = DrawnFrames::referenceSlot(*point, *block, *shown).isValid;
        }
    }
    // Ctrl on a group does not count as copying, so a group keeps the closed hand and never gets
    // the copy or forbidden cursor.
    if (!windowPoint)
        drawer->unsetCursor();
    else if (copying)
        drawer->setCursor(copyAllowed ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
    else
        drawer->setCursor(Qt::ClosedHandCursor);

    // The lane under the pointer lights up in every calendar block; only the drawer's block takes the drop.
    for (const GroupRecord &group : shown->groups) {
        if (group.kind != GroupRecord::Kind::Calendar)
            continue;
        // Stays empty without a point that reaches the canvas, so the same loop clears the old
        // highlights when the drag ends or leaves the canvas.
        std::optional<int> lane;
        if (point && reaches) {
            if (const std::optional<FlowBlockLayout::Result> layout = DrawnFrames::flowLayoutResult(group, *shown))
                lane = FlowBlockLayout::laneIndex(*point, *layout);
        }
        if (GroupLayer *layer = view.groupLayer(group.id))
            layer->setHighlightedLane(lane);
    }
}

void calendarDrawerDrop(CanvasView &view, CanvasController &controller, const CalendarDayDrawer::Item &item,
                        QPointF windowPoint, Qt::KeyboardModifiers flags)
{
    const std::optional<CanvasSnapshot> &shown = view.currentSnapshot();
    if (!shown || !view.calendarDrawerGroupId())
        return;
    const QString blockId = *view.calendarDrawerGroupId();
    const GroupRecord *block = calendarDrawerGroup(*shown, blockId);
    if (!block || !block->blockConfig || !block->blockConfig->calendar)
        return;
    const std::optional<FlowBlockLayout::Result> layout = DrawnFrames::flowLayoutResult(*block, *shown);
    if (!layout)
        return;
    const QPointF point = calendarDrawerCanvasPoint(view, windowPoint);
    const std::optional<int> lane = FlowBlockLayout::laneIndex(point, *layout);
    // The lane comes from the layout of the drawer's own block, so a point over another calendar
    // block gives no accepted lane unless it also lies in this one.
    if (!lane || !CalendarDrawerRules::laneAcceptsDrop(*lane, int(block->blockConfig->calendar->days().size())))
        return;
    if (!calendarDrawerReachesCanvas(view, windowPoint))
        return;
    // The view holds the delegate weakly; the locked pointer keeps it alive while the command
    // runs.
    const std::shared_ptr<CanvasViewDelegate> delegate = view.delegate.lock();
    if (!delegate)
        return;
    // A group is moved alone: the modifiers and the rest of the selection play no part.
    if (item.isGroup) {
        delegate->runCommand(view, QStringLiteral("moveSubgroup"), canvas_drop_arguments::subgroupMove(item.id, point));
        return;
    }
    const QList<CardMove> moves = CalendarDrawerRules::dropMoves(*shown, controller.selection().selection(), item.id,
                                                                 blockId, point, layout->itemFrames);
    // Empty if neither the dragged card nor a selected one belongs to the block in the current
    // snapshot.
    if (moves.isEmpty())
        return;
    if (flags & Qt::ControlModifier) {
        // Each copied card gets the drawer's own block as its target, so copying from the drawer
        // does not leave the block.
        QHash<QString, QString> targets;
        for (const CardMove &move : moves)
            targets.insert(move.cardId, blockId);
        delegate->runCommand(view, QStringLiteral("copyCardsToGroups"), canvas_drop_arguments::cardCopies(moves, targets));
    } else {
        delegate->runCommand(view, QStringLiteral("applyCardMoves"), canvas_drop_arguments::cardMoves(moves));
    }
}

} // namespace

void installCalendarDrawerHandlers(CanvasController &controller, CanvasView &view)
{
    CalendarDayDrawer *drawer = view.calendarDrawer();
    // The callbacks are stored in the view, the drawer and the selection and may be called after
    // one of the two objects is gone. Each checks its weak pointers and then does nothing.
    const QPointer<CanvasView> weakView(&view);
    const QPointer<CanvasController> weakController(&controller);
    view.calendarDrawerSelection = [weakController] {
        if (!weakController)
            return QSet<QString>();
        CanvasSelection &selection = weakController->selection();
        // The drawer lists cards and groups together, so both kinds of selected ids are joined
        // into one set.
        return selection.selection() | selection.selectedGroupIds();
    };
    // The set passed in is not used: the call just has the view update the drawer from its current
    // snapshot. A hidden drawer is skipped.
    controller.selection().updateCalendarDrawerRows = [weakView](const QSet<QString> &) {
        if (weakView && !weakView->calendarDrawer()->isHidden() && weakView->currentSnapshot())
            weakView->updateCalendarDrawer(*weakView->currentSnapshot());
    };
    drawer->onSelect = [weakView, weakController](const CalendarDayDrawer::Item &item, Qt::KeyboardModifiers flags) {
        if (weakView && weakController)
            calendarDrawerSelect(*weakView, *weakController, item, flags);
    };
    drawer->onDrag = [weakView](const CalendarDayDrawer::Item &item, std::optional<QPointF> point,
                                Qt::KeyboardModifiers flags) {
        if (weakView)
            calendarDrawerDrag(*weakView, item, point, flags);
    };
    drawer->onDrop = [weakView, weakController](const CalendarDayDrawer::Item &item, QPointF point,
                                                Qt::KeyboardModifiers flags) {
        if (weakView && weakController)
            calendarDrawerDrop(*weakView, *weakController, item, point, flags);
    };
}

} // namespace zelvo
