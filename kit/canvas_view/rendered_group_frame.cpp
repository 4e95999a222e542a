/*
 * Works out where a group is drawn through three overloads that feed each other. The snapshot one
 * collects children, card frames and the thumbnail layouts of nearby hosts; the next answers from
 * a layout where one applies, or passes on the child frames it found; the last does the geometry
 * of stored, collapsed and wrapping frames.
 */
#include "kit/canvas_view/rendered_group_frame.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/design_tokens.h"

namespace zelvo {

double RenderedGroupFrame::headerBand()
{
    // From the title font's pixel size, not the font itself: frames are also worked out on workers, where no font
    // may be made.
    return double(DesignTokens::Fonts::bodyEmphasisPixelSize) + 8 + 4 + 10 + 8;
}

QRectF RenderedGroupFrame::frame(const GroupRecord &group, const QList<const GroupRecord *> &children,
                                 const QList<QRectF> &directCardFrames, const QHash<QString, QRectF> &childFrames)
{
    const QRectF stored(group.x, group.y, group.w, group.h);
    // Tested before the collapsed state, so a calendar row keeps its stored size even when
    // collapsed.
    if (group.isCalendarRow)
        return stored;
    if (group.kind != GroupRecord::Kind::Plain || children.isEmpty())
        return group.collapsed ? QRectF(stored.topLeft(), collapsedFaceSize) : stored;

    // Uniting with a null rectangle yields the other operand, so the empty start does not pull the
    // content towards the origin.
    QRectF content;
    for (const GroupRecord *child : children) {
        const auto known = childFrames.constFind(child->id);
        // Without children the call ends at the child's stored frame or collapsed face, so it
        // recurses only one level. The typed empty hash selects this overload; bare braces would
        // fit both.
        content |= known != childFrames.cend() ? *known : frame(*child, {}, {}, QHash<QString, QRectF>());
    }
    for (const QRectF &card : directCardFrames)
        content |= card;
    const double band = headerBand();
    // Content at x 100, width 300 gives x 88, width 324. The height also takes in the band the top
    // moved up by, so the bottom lies 12 below the content.
    const QRectF padded(content.x() - padding, content.y() - band, content.width() + 2 * padding,
                        content.height() + band + padding);
    const QRectF wrapping = GroupArrangement::frame(padded, group);
    if (!group.collapsed)
        return wrapping;
    // A stowed group keeps its stored place; otherwise the face sits where the wrapping frame begins.
    return QRectF(group.stowAnchor ? stored.topLeft() : wrapping.topLeft(), collapsedFaceSize);
}

QRectF RenderedGroupFrame::frame(const GroupRecord &group, const QList<const GroupRecord *> &children,
                                 const QList<QRectF> &directCardFrames,
                                 const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts)
{
    // A group's own layout wins over its stack in the parent's layout.
    if (const auto own = thumbnailLayouts.constFind(group.id); own != thumbnailLayouts.cend())
        return own->groupFrame;
    if (group.parentId) {
        if (const auto parent = thumbnailLayouts.constFind(*group.parentId); parent != thumbnailLayouts.cend()) {
            if (const auto stack = parent->stackFrames.constFind(group.id); stack != parent->stackFrames.cend())
                return *stack;
        }
    }
    QHash<QString, QRectF> childFrames;
    for (const GroupRecord *child : children) {
        if (const auto layout = thumbnailLayouts.constFind(child->id); layout != thumbnailLayouts.cend())
            childFrames.insert(child->id, layout->groupFrame);
    }
    return frame(group, children, directCardFrames, childFrames);
}

QRectF RenderedGroupFrame::frame(const GroupRecord &group, const CanvasSnapshot &snapshot)
{
    // These are the ids the layout overload looks up: the group, its parent and its children.
    // Leaving one out would make a host fall back to its plain frame.
    QSet<QString> related{group.id};
    if (group.parentId)
        related.insert(*group.parentId);
    for (const GroupRecord &other : snapshot.groups) {
        if (other.parentId == group.id)
            related.insert(other.id);
    }
    const QSet<QString> hosts = GroupHierarchy::thumbnailHostIds(snapshot.groups) & related;
    const DrawnFrames frames(snapshot);
    return frame(group, frames.childGroups(group.id), frames.directCardFrames(group.id),
                 GroupThumbnailLayout::layouts(snapshot, hosts));
}

} // namespace zelvo
