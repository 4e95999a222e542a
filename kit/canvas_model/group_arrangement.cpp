/*
 * Turns group, card and file records into the member items of one group, sorts and places those
 * items, and works out the frame of the group. Items from members carry canvas positions; layout
 * sorts them and replaces the positions with ones from the masonry, while rowMajorLayout keeps the
 * given order and fills rows from (0, 0). The functions take their input by value or const
 * reference and return new values, so a caller must use the result. frame applies a stored manual
 * size around the content, and resized applies a handle drag.
 */
#include "kit/canvas_model/group_arrangement.h"

#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/text_order.h"
#include "kit/database/file_type.h"

#include <algorithm>
#include <cmath>

namespace zelvo::GroupArrangement {

namespace {

// The stored time is divided by 1e9 to get seconds, so 1500000000 becomes 1.5. An unknown file and
// a file without a time both give nothing.
std::optional<double> modificationSeconds(const FileRefRecord *ref)
{
    if (!ref || !ref->mtime)
        return std::nullopt;
    return double(*ref->mtime) / 1e9;
}

// The id decides between equal names, which keeps the order of namesakes independent of the input
// order.
int compareByName(const Item &a, const Item &b)
{
    const int byName = compareNamesLikeFileBrowser(a.name, b.name);
    return byName != 0 ? byName : compareCodePoints(a.id, b.id);
}

// The column count `width` holds, at least 1. More columns than it takes to put every item in one row lay out the
// same, so the count stops there; that also bounds the work for a huge or infinite width (no caller passes one).
int columnCount(const QList<Item> &items, double width)
{
    const double usable = width > 0 ? width : 0; // also turns NaN into 0
    // The last column needs no gap after it, so one gap is added to the width before dividing by
    // the pitch.
    const double columns = std::floor((usable + CanvasLayout::masonryGap) / CanvasLayout::columnPitch);
    double oneRow = 0;
    for (const Item &item : items) {
        const double span = std::ceil((item.frame.width() + CanvasLayout::masonryGap) / CanvasLayout::columnPitch);
        // Each item counts as at least one column; a span that is not finite counts as 1 and a
        // huge one as 1e6, so the sum stays finite.
        oneRow += std::isfinite(span) && span > 1 ? std::min(span, 1e6) : 1;
    }
    // If the width holds 10 columns but there are 3 items of one column each, oneRow is 3 and the
    // result is 3.
    return int(std::clamp(columns, 1.0, std::max(oneRow, 1.0)));
}

} // namespace

std::optional<ResizeHandle> resizeHandleFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 7)
        return std::nullopt;
    return ResizeHandle(rawValue);
}

const QList<ResizeHandle> &allResizeHandles()
{
    static const QList<ResizeHandle> handles{ResizeHandle::TopLeft,    ResizeHandle::Top,         ResizeHandle::TopRight,
                                             ResizeHandle::Right,      ResizeHandle::BottomRight, ResizeHandle::Bottom,
                                             ResizeHandle::BottomLeft, ResizeHandle::Left};
    return handles;
}

QPointF point(ResizeHandle handle, const QRectF &rect)
{
    // Normalizing swaps the edges of a rectangle with negative width or height, so that TopLeft is
    // the corner with the smallest coordinates.
    const QRectF r = rect.normalized();
    switch (handle) {
    case ResizeHandle::TopLeft:
        return {r.left(), r.top()};
    case ResizeHandle::Top:
        return {r.center().x(), r.top()};
    case ResizeHandle::TopRight:
        return {r.right(), r.top()};
    case ResizeHandle::Right:
        return {r.right(), r.center().y()};
    case ResizeHandle::BottomRight:
        return {r.right(), r.bottom()};
    case ResizeHandle::Bottom:
        return {r.center().x(), r.bottom()};
    case ResizeHandle::BottomLeft:
        return {r.left(), r.bottom()};
    case ResizeHandle::Left:
        return {r.left(), r.center().y()};
    }
    // Reached only for a value that is none of the eight handles.
    return r.topLeft();
}

// One pass over the groups finds the direct children, a second finds the children of those, and a
// single pass over the cards then gathers items, counts and times. Grandchildren matter only for
// deciding whether a child is visible; they never become items.
QList<Item> members(const QString &groupId, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                    const QHash<QString, FileRefRecord> &refs)
{
    // The hierarchy's filtered view (only plain groups with members of which none is shown drop out), worked out for
    // this group's children alone: a thumbnail grid asks once per host, so a pass over every group and card each
    // time would be quadratic in a large space.
    QList<const GroupRecord *> children;
    QHash<QString, QStringList> grandchildIds;
    QSet<QString> relevant{groupId};
    for (const GroupRecord &group : groups) {
        if (group.parentId == groupId) {
            children.append(&group);
            relevant.insert(group.id);
        }
    }
    // This needs a pass of its own because a grandchild's record may stand before its parent's,
    // when the parent is not yet known to be relevant.
    for (const GroupRecord &group : groups) {
        if (group.parentId && relevant.contains(*group.parentId) && *group.parentId != groupId
            && group.id != *group.parentId) {
            QStringList &ids = grandchildIds[*group.parentId];
            // A repeated group id is listed once, otherwise memberCount would add its cards twice.
            if (!ids.contains(group.id))
                ids.append(group.id);
        }
    }
    // Grandchildren join the relevant ids only after the pass above has ended; added during it,
    // they would pull in deeper levels depending on record order.
    for (auto it = grandchildIds.cbegin(); it != grandchildIds.cend(); ++it) {
        for (const QString &id : *it)
            relevant.insert(id);
    }

    QList<Item> items;
    QHash<QString, int> allCounts;
    QHash<QString, int> keptCounts;
    QHash<QString, double> latestByGroup;
    for (const CardRecord &card : cards) {
        if (!card.groupId || !relevant.contains(*card.groupId))
            continue;
        const auto refIt = refs.constFind(card.fileRefId);
        const FileRefRecord *ref = refIt == refs.cend() ? nullptr : &*refIt;
        // Counted before the trashed test, so allCounts includes cards of trashed files and
        // keptCounts does not.
        ++allCounts[*card.groupId];
        // Cards of trashed files are no members; cards whose file is unknown stay.
        if (ref && ref->status == FileRefRecord::Status::Trashed)
            continue;
        ++keptCounts[*card.groupId];
        const std::optional<double> modified = modificationSeconds(ref);
        if (modified) {
            const auto latest = latestByGroup.find(*card.groupId);
            if (latest == latestByGroup.end())
                latestByGroup.insert(*card.groupId, *modified);
            else
                *latest = std::max(*latest, *modified);
        }
        // Cards further down have now given their count and time; only the group's own cards
        // become items.
        if (*card.groupId != groupId)
            continue;
        const QSizeF size = CanvasLayout::cardSize(ref ? ref->aspectRatio : std::nullopt, card.displayMode);
        items.append({card.id, QRectF(QPointF(card.x, card.y), size),
                      ref ? lastPathComponent(ref->currentPath) : card.id, ref ? fileTypeRawValue(ref->fileType) : QString(),
                      modified, false});
    }
    const auto memberCount = [&](const QString &childId, const QHash<QString, int> &counts) {
        int count = counts.value(childId, 0);
        for (const QString &id : grandchildIds.value(childId))
            count += counts.value(id, 0);
        return count;
    };
    for (const GroupRecord *child : children) {
        // A child with two cards, both of trashed files, has counts 2 and 0 and drops out. A child
        // with no cards at all has 0 and 0 and stays, as does a block.
        const bool visible = GroupHierarchy::isBlock(*child) || memberCount(child->id, allCounts) == 0
            || memberCount(child->id, keptCounts) > 0;
        if (!visible)
            continue;
        // As the canvas draws a child it knows nothing of: its stored frame, or one card's size while collapsed.
        const QRectF frame = child->collapsed && !child->isCalendarRow
            ? QRectF(child->x, child->y, CanvasLayout::cardWidthNormal, CanvasLayout::defaultCardHeight)
            : QRectF(child->x, child->y, child->w, child->h);
        // Times are kept under the card's own group, so a child's time does not take in the cards
        // of its subgroups.
        const auto latest = latestByGroup.constFind(child->id);
        items.append({child->id, frame, child->name, QString(),
                      latest == latestByGroup.cend() ? std::nullopt : std::optional<double>(*latest), true});
    }
    return items;
}

bool areInIncreasingOrder(const Item &a, const Item &b, GroupRecord::ArrangementRule rule)
{
    // Compact goes by place on the canvas alone, top before left, so it returns before the test
    // that puts child groups ahead of cards.
    if (rule == GroupRecord::ArrangementRule::Compact) {
        const QRectF fa = a.frame.normalized();
        const QRectF fb = b.frame.normalized();
        if (fa.top() != fb.top())
            return fa.top() < fb.top();
        if (fa.left() != fb.left())
            return fa.left() < fb.left();
        return codePointLess(a.id, b.id);
    }
    if (a.isGroup != b.isGroup)
        return a.isGroup;
    switch (rule) {
    case GroupRecord::ArrangementRule::Compact:
    case GroupRecord::ArrangementRule::Name:
        return compareByName(a, b) < 0;
    case GroupRecord::ArrangementRule::Type: {
        const int byType = compareCodePoints(a.type, b.type);
        return byType != 0 ? byType < 0 : compareByName(a, b) < 0;
    }
    case GroupRecord::ArrangementRule::Modified:
        // Items with a known time come before those without one.
        if (a.modified.has_value() != b.modified.has_value())
            return a.modified.has_value();
        // Both times are present or both absent here, so testing one is enough. The newer time
        // goes first; equal or absent times fall back to the name.
        if (a.modified && *a.modified != *b.modified)
            return *a.modified > *b.modified;
        return compareByName(a, b) < 0;
    }
    return false;
}

QList<Item> ordered(QList<Item> items, GroupRecord::ArrangementRule rule)
{
    std::stable_sort(items.begin(), items.end(),
                     [rule](const Item &a, const Item &b) { return areInIncreasingOrder(a, b, rule); });
    return items;
}

QList<Item> layout(QList<Item> items, GroupRecord::ArrangementRule rule, double width)
{
    items = ordered(std::move(items), rule);
    QList<QSizeF> sizes;
    sizes.reserve(items.size());
    for (const Item &item : items)
        sizes.append(item.frame.size());
    // The sizes are in the sorted order, so position i belongs to items[i]; reordering either list
    // in between would mix up the frames.
    const CanvasLayout::MasonryResult placed = CanvasLayout::masonryLayout(sizes, columnCount(items, width));
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].frame.moveTopLeft(placed.positions[i]);
    return items;
}

QList<Item> rowMajorLayout(QList<Item> items, double width)
{
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (Item &item : items) {
        const double itemWidth = item.frame.width();
        // The test for x > 0 keeps an item wider than the row at its start instead of wrapping
        // again: with a width of 300, a 400-wide item sits at x 0 and the next item opens a new
        // row.
        if (x > 0 && x + itemWidth > width) {
            x = 0;
            y += rowHeight + CanvasLayout::masonryGap;
            rowHeight = 0;
        }
        item.frame.moveTopLeft(QPointF(x, y));
        x += itemWidth + CanvasLayout::masonryGap;
        rowHeight = std::max(rowHeight, item.frame.height());
    }
    return items;
}

QRectF frame(const QRectF &content, const GroupRecord &group)
{
    // Without a manual size the stored origin plays no part, and the content comes back as it was
    // given.
    if (!group.manualWidth && !group.manualHeight)
        return content;
    const QRectF c = content.normalized();
    // The stored origin holds unless content reaches further left or up. With group.x 100, content
    // from 120 to 300 and a manual width of 150, left is 100 and the width is max(150, 200) = 200.
    const double left = std::min(c.left(), group.x);
    const double top = std::min(c.top(), group.y);
    const double width = std::max(group.manualWidth.value_or(0), c.right() - left);
    const double height = std::max(group.manualHeight.value_or(0), c.bottom() - top);
    return QRectF(left, top, width, height);
}

QRectF resized(const QRectF &frame, ResizeHandle handle, QPointF delta, const std::optional<QRectF> &content)
{
    const QRectF f = frame.normalized();
    double minX = f.left();
    double maxX = f.right();
    double minY = f.top();
    double maxY = f.bottom();
    switch (handle) {
    case ResizeHandle::TopRight:
    case ResizeHandle::Right:
    case ResizeHandle::BottomRight:
        // The dragged edge stops at the minimum instead of crossing the opposite one: a frame from
        // 0 to 300 dragged by -200 ends at max(100, 162) = 162.
        maxX = std::max(maxX + delta.x(), minX + minimumWidth);
        break;
    case ResizeHandle::TopLeft:
    case ResizeHandle::Left:
    case ResizeHandle::BottomLeft:
        // Here the right edge stays put: a frame from 0 to 300 dragged by 200 starts at min(200,
        // 138) = 138.
        minX = std::min(minX + delta.x(), maxX - minimumWidth);
        break;
    case ResizeHandle::Top:
    case ResizeHandle::Bottom:
        break;
    }
    // The vertical edges are handled apart from the horizontal ones, so a corner handle takes a
    // branch in both switches.
    switch (handle) {
    case ResizeHandle::BottomLeft:
    case ResizeHandle::Bottom:
    case ResizeHandle::BottomRight:
        maxY = std::max(maxY + delta.y(), minY + minimumHeight);
        break;
    case ResizeHandle::TopLeft:
    case ResizeHandle::Top:
    case ResizeHandle::TopRight:
        minY = std::min(minY + delta.y(), maxY - minimumHeight);
        break;
    case ResizeHandle::Left:
    case ResizeHandle::Right:
        break;
    }
    // Growing comes last, so the content wins over the drag and an edge cannot be pulled inside
    // it.
    if (content) {
        const QRectF c = content->normalized();
        minX = std::min(minX, c.left());
        maxX = std::max(maxX, c.right());
        minY = std::min(minY, c.top());
        maxY = std::max(maxY, c.bottom());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

} // namespace zelvo::GroupArrangement
