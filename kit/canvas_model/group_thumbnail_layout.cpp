/*
 * Lays the members of a thumbnail group out on a grid. For each host group, layouts gathers and
 * orders the members, and make derives a column count from the stored width, then walks the
 * members once, giving each a cell and a canvas frame. Afterwards frame and insertionIndex only
 * read the maps make filled, so drawing and dropping work from the same cells.
 */
#include "kit/canvas_model/group_thumbnail_layout.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/finite_coordinates.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zelvo {

namespace {

// Wider than any group the canvas shows; keeps an absurd stored width from making an absurd grid.
constexpr double maximumColumns = 10000;

} // namespace

int GroupThumbnailLayout::columnCount(double groupWidth, bool hasSubgroups)
{
    const int minimum = hasSubgroups ? 2 : 1;
    // A row of n tiles has n - 1 gaps, so it takes 84n - 4 points; adding the missing 4-point gap
    // back makes the division exact. A content width of 248 gives 252 / 84 = 3 columns, while 247
    // gives 2.
    const double columns = std::floor((groupWidth - 2 * CanvasLayout::groupPadding + (pitch - tileSize)) / pitch);
    if (!(columns > minimum)) // also a NaN width
        return minimum;
    // The cap comes before the cast, so even an infinite width becomes an int in range.
    return int(std::min(columns, maximumColumns));
}

GroupThumbnailLayout GroupThumbnailLayout::make(const GroupRecord &group, const QList<GroupArrangement::Item> &ordered)
{
    GroupThumbnailLayout layout;
    layout.groupId = group.id;
    const bool hasSubgroups = std::any_of(ordered.cbegin(), ordered.cend(),
                                          [](const GroupArrangement::Item &item) { return item.isGroup; });
    layout.columns = columnCount(group.w, hasSubgroups);
    layout.contentOrigin = QPointF(clampedSum(group.x, CanvasLayout::groupPadding),
                                   clampedSum(group.y, CanvasLayout::groupHeaderHeight));
    const qint64 columns = layout.columns;

    // Cells are numbered row by row, and the cursor moves only forward, which keeps members in
    // arranged order but can leave gaps. With 3 columns, two cards take cells 0 and 1; a child
    // group does not fit at 2, so it takes 3, 4, 6 and 7, and the next card goes to 5. Cell 2
    // stays empty.
    std::unordered_set<qint64> taken;
    qint64 cursor = 0;
    qint64 rowsUsed = 0;
    for (const GroupArrangement::Item &item : ordered) {
        const qint64 span = item.isGroup ? 2 : 1;
        qint64 index = cursor;
        while (true) {
            const qint64 row = index / columns;
            const qint64 column = index % columns;
            // A block may not wrap over the right edge. The search ends for a child group only
            // because columnCount gives at least 2 columns when one is present.
            bool free = column + span <= columns;
            for (qint64 dy = 0; free && dy < span; ++dy) {
                for (qint64 dx = 0; free && dx < span; ++dx)
                    free = !taken.contains((row + dy) * columns + column + dx);
            }
            if (free)
                break;
            ++index;
        }
        const qint64 row = index / columns;
        const qint64 column = index % columns;
        for (qint64 dy = 0; dy < span; ++dy) {
            for (qint64 dx = 0; dx < span; ++dx)
                taken.insert((row + dy) * columns + column + dx);
        }
        cursor = index + span;
        rowsUsed = std::max(rowsUsed, row + span);

        const QPointF origin(clampedSum(layout.contentOrigin.x(), pitch * double(column)),
                             clampedSum(layout.contentOrigin.y(), pitch * double(row)));
        if (item.isGroup)
            layout.stackFrames.insert(item.id, QRectF(origin, QSizeF(stackWidth, stackHeight)));
        else
            layout.cardFrames.insert(item.id, QRectF(origin, QSizeF(tileSize, tileSize)));
        layout.cells.insert(item.id, Cell{int(row), int(column)});
        layout.order.append(item.id);
    }
    // The last row has no gap below it: 2 rows take 2 × 84 - 4 = 164 points.
    const double contentHeight = rowsUsed > 0 ? double(rowsUsed) * pitch - (pitch - tileSize) : 0;
    const double gridWidth = double(columns) * pitch - (pitch - tileSize) + 2 * CanvasLayout::groupPadding;
    // A NaN as the first argument of std::max would be returned as the result, so a width that is
    // not finite counts as 0 and the grid width decides.
    const double storedWidth = std::isfinite(group.w) ? group.w : 0;
    layout.groupFrame = QRectF(group.x, group.y, std::max(storedWidth, gridWidth),
                               contentHeight + CanvasLayout::groupHeaderHeight + CanvasLayout::groupPadding);
    return layout;
}

QHash<QString, GroupThumbnailLayout> GroupThumbnailLayout::layouts(const CanvasSnapshot &snapshot,
                                                                   const QSet<QString> &hostIds)
{
    QHash<QString, GroupThumbnailLayout> result;
    if (hostIds.isEmpty())
        return result;
    for (const GroupRecord &group : snapshot.groups) {
        if (!hostIds.contains(group.id))
            continue;
        const QList<GroupArrangement::Item> members =
            GroupArrangement::members(group.id, snapshot.groups, snapshot.cards, snapshot.refsById);
        result.insert(group.id, make(group, GroupArrangement::ordered(members, group.arrangementRule)));
    }
    return result;
}

std::optional<QRectF> GroupThumbnailLayout::frame(const QString &memberId) const
{
    if (const auto card = cardFrames.constFind(memberId); card != cardFrames.cend())
        return *card;
    if (const auto stack = stackFrames.constFind(memberId); stack != stackFrames.cend())
        return *stack;
    return std::nullopt;
}

int GroupThumbnailLayout::insertionIndex(QPointF point, const QString &movingId) const
{
    // Kept as a float: a NaN or far-off pointer then counts nothing rather than overflowing an integer.
    const double pointerRow = std::floor((point.y() - contentOrigin.y()) / pitch);
    int index = 0;
    for (const QString &id : order) {
        if (id == movingId)
            continue;
        const auto cell = cells.constFind(id);
        const std::optional<QRectF> memberFrame = frame(id);
        if (cell == cells.cend() || !memberFrame)
            continue;
        // Only the member's top row counts, so a pointer beside the lower half of a stack is
        // already past it. In one row of three tiles, with centres 40, 124 and 208 points from the
        // origin, a pointer at 130 gives index 2.
        const double row = cell->row;
        if (row < pointerRow || (row == pointerRow && memberFrame->center().x() < point.x()))
            ++index;
    }
    return index;
}

} // namespace zelvo
