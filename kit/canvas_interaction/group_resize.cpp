/*
 * Turns a drag on a selected group's handle into frames, without changing a record. A press goes
 * through hit, which filters by selection and group state before handleNear measures distances;
 * the frame it returns is the baseline for proposedFrame and reportedFrame. For an auto-arranged
 * group, preview lays the members out again inside each proposed frame. It shares the border
 * arithmetic of resizeEnclosing with contentFrame.
 */
#include "kit/canvas_interaction/group_resize.h"

#include "kit/canvas_model/canvas_layout.h"

#include <cmath>

namespace zelvo {

namespace {

using Handle = GroupArrangement::ResizeHandle;

const GroupRecord *resizeGroup(const QList<GroupRecord> &groups, const QString &id)
{
    for (const GroupRecord &group : groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

/// A union that keeps rectangles of zero width or height, unlike QRectF::united.
void resizeUnite(std::optional<QRectF> &into, const QRectF &rect)
{
    if (!into) {
        into = rect;
        return;
    }
    const double left = std::min(into->left(), rect.left());
    const double top = std::min(into->top(), rect.top());
    const double right = std::max(into->right(), rect.right());
    const double bottom = std::max(into->bottom(), rect.bottom());
    into = QRectF(left, top, right - left, bottom - top);
}

QRectF resizeEnclosing(const QRectF &members)
{
    const double h = GroupResize::headerHeight();
    // Members at (100, 100) sized 200 × 50 give x 88, width 224, y 100 minus the header and height
    // 62 plus the header.
    return {members.left() - 12, members.top() - h, members.width() + 24, h + members.height() + 12};
}

} // namespace

namespace GroupResize {

double headerHeight()
{
    return CanvasLayout::groupHeaderHeight;
}

std::optional<Handle> handleNear(const QRectF &frame, QPointF point, double scale)
{
    // Written as a negation so that a NaN scale is refused too, before it becomes the divisor.
    if (!(scale > 0))
        return std::nullopt;
    // Dividing keeps the reach constant on screen: at scale 2 it is 4 canvas points, at 0.5 it is
    // 16.
    const double tolerance = handleTolerance / scale;
    for (Handle handle : GroupArrangement::allResizeHandles()) {
        const QPointF p = GroupArrangement::point(handle, frame);
        if (std::abs(p.x() - point.x()) <= tolerance && std::abs(p.y() - point.y()) <= tolerance)
            return handle;
    }
    return std::nullopt;
}

std::optional<Hit> hit(const Scene &scene, QPointF point)
{
    if (scene.selectedGroupIds.size() != 1 || !scene.selectedCardIds.isEmpty())
        return std::nullopt;
    const QString id = *scene.selectedGroupIds.cbegin();
    // A missing callback means different things here: without canEditGroupLayout the resize goes
    // on, without shownFrame there is no frame to test and so no hit.
    if (scene.canEditGroupLayout && !scene.canEditGroupLayout(id))
        return std::nullopt;
    const GroupRecord *group = scene.groups ? resizeGroup(*scene.groups, id) : nullptr;
    if (!group || group->kind != GroupRecord::Kind::Plain || group->collapsed)
        return std::nullopt;
    if (scene.drawnAsThumbnails && scene.drawnAsThumbnails(id))
        return std::nullopt;
    const std::optional<QRectF> frame = scene.shownFrame ? scene.shownFrame(id) : std::nullopt;
    if (!frame)
        return std::nullopt;
    const std::optional<Handle> handle = handleNear(*frame, point, scene.scale);
    if (!handle)
        return std::nullopt;
    return Hit{id, *handle, *frame};
}

Qt::CursorShape cursor(Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Handle::Top:
    case Handle::Bottom:
        return Qt::SizeVerCursor;
    case Handle::Left:
    case Handle::Right:
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

std::optional<QRectF> contentFrame(const QList<QRectF> &memberFrames, bool autoArrange)
{
    if (autoArrange)
        return std::nullopt;
    std::optional<QRectF> members;
    for (const QRectF &frame : memberFrames)
        resizeUnite(members, frame);
    if (!members)
        return std::nullopt;
    return resizeEnclosing(*members);
}

QRectF proposedFrame(const QRectF &baseline, Handle handle, QPointF down, QPointF current,
                     const std::optional<QRectF> &content)
{
    // The offset is the whole way from the press, not from the previous step, so baseline has to
    // stay the frame at the press; feeding back an earlier result would count the same movement
    // again.
    return GroupArrangement::resized(baseline, handle, current - down, content);
}

Preview preview(const QRectF &proposed, const GroupRecord *group, const QList<GroupArrangement::Item> &members,
                const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts, const QList<CardRecord> &cards)
{
    Preview result{proposed, {}, {}};
    if (!group || !group->autoArrange)
        return result;
    QHash<QString, QRectF> current;
    for (const GroupArrangement::Item &item : members)
        current.insert(item.id, item.frame);
    // The width handed over leaves out the 12-point border on both sides, so a 600-point frame
    // lays out in 576. The frames that come back are taken as relative to the content area, which
    // contentOrigin then places on the canvas.
    const QList<GroupArrangement::Item> arranged =
        GroupArrangement::layout(members, group->arrangementRule, proposed.width() - 24);
    const QPointF contentOrigin(proposed.left() + 12, proposed.top() + headerHeight());

    std::optional<QRectF> bounds;
    for (const GroupArrangement::Item &item : arranged) {
        const QRectF target = item.frame.translated(contentOrigin);
        // A child with a thumbnail layout is left out of the bounds here, because its grid's own
        // frame, moved below, is what counts; that one is added there instead.
        const auto layout = thumbnailLayouts.constFind(item.id);
        if (layout == thumbnailLayouts.constEnd())
            resizeUnite(bounds, target);
        if (item.isGroup) {
            if (!current.contains(item.id))
                continue;
            // The child's cards keep their places inside it by sharing its offset: from (100, 100)
            // to (112, 140) the offset is (12, 40), and a card at (110, 150) goes to (122, 190).
            const QPointF d = target.topLeft() - current.value(item.id).topLeft();
            if (layout != thumbnailLayouts.constEnd()) {
                // A thumbnail grid moves with its cells.
                const QRectF moved = layout->groupFrame.translated(d);
                result.childFrames.insert(item.id, moved);
                for (auto cell = layout->cardFrames.cbegin(); cell != layout->cardFrames.cend(); ++cell)
                    result.cardPositions.insert(cell.key(), cell.value().topLeft() + d);
                resizeUnite(bounds, moved);
            } else {
                result.childFrames.insert(item.id, target);
                for (const CardRecord &card : cards) {
                    if (card.groupId == item.id)
                        result.cardPositions.insert(card.id, QPointF(card.x, card.y) + d);
                }
            }
        } else {
            result.cardPositions.insert(item.id, target.topLeft());
        }
    }
    if (!bounds)
        return result;
    // The proposed left, top and width stay; the height follows the re-flowed members.
    GroupRecord sized = *group;
    sized.x = proposed.left();
    sized.y = proposed.top();
    sized.manualWidth = proposed.width();
    sized.manualHeight.reset();
    result.groupFrame = GroupArrangement::frame(resizeEnclosing(*bounds), sized);
    return result;
}

std::optional<QRectF> reportedFrame(const QRectF &baseline, const QRectF &final)
{
    // QRectF compares approximately, so a rounding-sized difference also counts as no change.
    if (final == baseline)
        return std::nullopt;
    return final;
}

} // namespace GroupResize

} // namespace zelvo
