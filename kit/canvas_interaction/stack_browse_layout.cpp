/*
 * Computes where the browse panel sits, which tiles its grid needs and what clicks and drops mean,
 * from values passed in. The count that columns returns has to go alike to tileRect, visibleRange,
 * index and the height functions, or drawing and hit testing disagree. frame settles the panel in
 * one or two placement passes. StackBrowseSession carries the path between calls; trim brings it
 * back in line after the groups have changed.
 */
#include "kit/canvas_interaction/stack_browse_layout.h"

#include "kit/canvas_model/group_hierarchy.h"
#include "kit/vocabulary/design_tokens_metrics.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace StackBrowseLayout {

namespace {

// Tile and gap have to add up to tilePitch: tileRect steps by the pitch, while gridHeight adds the
// two separately.
constexpr double browseTile = DesignTokens::Metrics::stackBrowseTileSize;
constexpr double browseGap = DesignTokens::Metrics::stackBrowseTileGap;
constexpr double browsePadding = DesignTokens::Metrics::stackBrowseGridPadding;

/// One placement pass for a panel width `w`: its vertical span, the horizontal limits left by the obstacles on
/// that span, then the side and width.
struct BrowsePlacement
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

BrowsePlacement placeBrowsePanel(double w, const QRectF &anchor, const QRectF &bounds, double top,
                                 double leftLimitBase, const QList<QRectF> &obstacles,
                                 const std::function<double(double)> &height)
{
    BrowsePlacement p;
    // Level with the group's top, unless that brings the bottom within the margin; never above the top inset.
    p.height = std::max(0.0, std::min(bounds.height() - top - margin, height(w)));
    // With bounds from 0 to 800, an anchor top of 600 and a height of 480, the panel moves up to
    // 800 - 14 - 480 = 306. The outer max is applied last, so the top inset wins when both cannot
    // hold.
    p.y = std::max(std::min(anchor.top(), bounds.bottom() - margin - p.height), bounds.top() + top);

    double left = bounds.left() + leftLimitBase;
    double right = bounds.right() - margin;
    for (const QRectF &obstacle : obstacles) {
        if (!(obstacle.bottom() > p.y && obstacle.top() < p.y + p.height))
            continue;
        if (obstacle.center().x() < bounds.center().x())
            left = std::max(left, obstacle.right() + margin);
        else
            right = std::min(right, obstacle.left() - margin);
    }

    const double gap = DesignTokens::Metrics::stackBrowseAnchorGap;
    const auto fits = [&](double x) { return left <= x && x + w <= right; };
    if (const double x = anchor.right() + gap; fits(x)) {
        p.x = x;
        p.width = w;
        return p;
    }
    if (const double x = anchor.left() - gap - w; fits(x)) {
        p.x = x;
        p.width = w;
        return p;
    }
    // Neither side fits: as wide as the room allows but not narrower than three columns, on the roomier side,
    // pulled inside the limits (the left one wins); the panel may then cover part of its group.
    p.width = std::max(std::min(std::max(right - left, 0.0), w), std::min(w, minimumFallbackWidth));
    // The width may exceed the room by now: a wanted 500 with 200 left gives 320, which is three
    // tiles, two gaps and the padding (288 + 8 + 24). Equal rooms choose the right side.
    const double roomRight = right - anchor.right();
    const double roomLeft = anchor.left() - left;
    p.x = roomLeft > roomRight ? anchor.left() - gap - p.width : anchor.right() + gap;
    p.x = std::max(std::min(p.x, right - p.width), left);
    return p;
}

} // namespace

int columns(double width)
{
    // The added gap makes up for the last column having none after it: 320 gives (320 - 24 + 4) /
    // 100 = 3 columns, 319 only 2.
    const double c = std::floor((width - 2 * browsePadding + browseGap) / tilePitch);
    if (!std::isfinite(c) || c < 1)
        return 1;
    return c > 1e6 ? 1000000 : int(c);
}

QRectF tileRect(int index, int columns)
{
    Q_ASSERT(columns >= 1);
    return {browsePadding + tilePitch * (index % columns), browsePadding + tilePitch * (index / columns), browseTile,
            browseTile};
}

double gridHeight(int itemCount, int columns)
{
    Q_ASSERT(columns >= 1);
    if (itemCount <= 0)
        return 2 * browsePadding;
    // Rounds up, so 7 items in 3 columns take 3 rows and 3 * 96 + 2 * 4 + 24 = 320 points; 64 bits
    // keep the sum from overflowing.
    const qint64 rows = (qint64(itemCount) + columns - 1) / columns;
    if (rows == 0)
        return 2 * browsePadding;
    return double(rows) * browseTile + double(rows - 1) * browseGap + 2 * browsePadding;
}

double preferredHeight(int itemCount, int columns)
{
    return std::min(gridHeight(itemCount, columns) + DesignTokens::Metrics::stackBrowseHeaderHeight +
                        DesignTokens::Metrics::stackBrowseFooterHeight,
                    DesignTokens::Metrics::stackBrowseMaxHeight);
}

IndexRange visibleRange(const QRectF &visible, int columns, int count)
{
    if (columns < 1 || count < 1)
        return {};
    const auto row = [](double y) {
        const double r = std::floor((y - browsePadding) / tilePitch);
        return std::clamp(r, -1e9, 1e9);
    };
    // For 3 columns, plenty of items and a visible span from 0 to 300, the rows touched are -1 and
    // 2; widened and limited at zero they become 0 and 3, so the range is 0 to 12.
    const double firstRow = std::max(row(visible.top()) - 1, 0.0);
    const double lastRow = std::max(row(visible.bottom()) + 1, firstRow);
    const auto clampIndex = [&](double rowIndex) {
        // The limit is applied as a double, before the conversion to int; scrolled far past the
        // end, both ends become count and the range is empty.
        return int(std::min(rowIndex * columns, double(count)));
    };
    return {clampIndex(firstRow), clampIndex(lastRow + 1)};
}

std::optional<int> index(QPointF point, int columns, int count)
{
    if (columns < 1 || count < 1)
        return std::nullopt;
    const double x = point.x() - browsePadding;
    const double y = point.y() - browsePadding;
    if (!(x >= 0 && y >= 0))
        return std::nullopt;
    const double column = std::floor(x / tilePitch);
    const double row = std::floor(y / tilePitch);
    // Without the column test a point to the right of the grid would land on a tile of the next
    // row.
    if (column >= columns || row * columns + column >= count)
        return std::nullopt;
    // Inside the tile itself (its far edges belong to the gap), not in the gap after it.
    if (x - column * tilePitch >= browseTile || y - row * tilePitch >= browseTile)
        return std::nullopt;
    return int(row * columns + column);
}

QRectF frame(const QRectF &anchor, const QRectF &bounds, double topInset, double leftInset,
             const QList<QRectF> &obstacles, const std::function<double(double)> &height)
{
    const double wanted = std::max(std::min(bounds.width() - 2 * margin, DesignTokens::Metrics::stackBrowseWidth), 0.0);
    const double top = std::max(topInset, margin);
    const double leftLimitBase = std::max(leftInset, margin);
    BrowsePlacement p = placeBrowsePanel(wanted, anchor, bounds, top, leftLimitBase, obstacles, height);
    if (p.width != wanted) {
        // A narrower panel is taller: place it once more at that width, and keep the result.
        p = placeBrowsePanel(p.width, anchor, bounds, top, leftLimitBase, obstacles, height);
    }
    return {p.x, p.y, p.width, p.height};
}

QRectF revealRect(int index, int columns)
{
    // Tile 4 in 3 columns starts at (112, 112), so this spans y 100 to 220.
    return tileRect(index, columns).adjusted(0, -browsePadding, 0, browsePadding);
}

} // namespace StackBrowseLayout

namespace {

// Points into the list passed in, so the result must not outlive that list or a change to it.
const GroupRecord *browseGroupById(const QList<GroupRecord> &groups, const QString &id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> StackBrowseSession::parentGroupId() const
{
    if (path.size() < 2)
        return std::nullopt;
    return path.at(path.size() - 2);
}

bool StackBrowseSession::enter(const QString &groupId, const QList<GroupRecord> &groups)
{
    const GroupRecord *group = browseGroupById(groups, groupId);
    // A group without a parentId never compares equal to an id, so a top-level group cannot be
    // entered.
    if (!group || group->parentId != currentGroupId())
        return false;
    path.append(groupId);
    return true;
}

bool StackBrowseSession::back()
{
    if (path.size() < 2)
        return false;
    path.removeLast();
    return true;
}

void StackBrowseSession::trim(const QList<GroupRecord> &groups)
{
    // The root is kept without being looked up, so the trimmed path does not tell whether the root
    // itself still exists.
    QStringList kept{rootGroupId};
    for (qsizetype i = 1; i < path.size(); ++i) {
        const GroupRecord *group = browseGroupById(groups, path.at(i));
        // Stopping here drops the deeper levels too: in A, B, C, moving B elsewhere leaves just A,
        // even if C is still in B.
        if (!group || group->parentId != kept.last())
            break;
        kept.append(path.at(i));
    }
    path = kept;
}

StackBrowseDropDecision StackBrowseDropDecision::resolve(const QString &sourceGroupId,
                                                         const std::optional<QString> &hitGroupId,
                                                         const QList<GroupRecord> &groups, bool copy)
{
    const auto accepted = [copy](std::optional<QString> target) {
        return copy ? StackBrowseDropDecision::copy(std::move(target))
                    : StackBrowseDropDecision::move(std::move(target));
    };
    if (!hitGroupId)
        return accepted(std::nullopt);
    const GroupRecord *hit = browseGroupById(groups, *hitGroupId);
    // An id that is not in the list is refused, not taken for empty canvas.
    if (!hit || hit->kind != GroupRecord::Kind::Plain)
        return rejected();
    if (hit->parentId) {
        const GroupRecord *parent = browseGroupById(groups, *hit->parentId);
        if (parent && parent->kind != GroupRecord::Kind::Plain)
            return rejected();
    }
    // Tested after the kinds, so a source group that is not plain gives Rejected, not SameGroup.
    if (hit->id == sourceGroupId)
        return sameGroup();
    return accepted(hit->id);
}

bool isRenderedAsStack(const QString &groupId, const QList<GroupRecord> &groups, const QSet<QString> &hiddenGroupIds)
{
    const GroupRecord *group = browseGroupById(groups, groupId);
    if (!group || group->kind != GroupRecord::Kind::Plain || group->isCalendarRow || hiddenGroupIds.contains(groupId))
        return false;
    if (group->collapsed)
        return true;
    return group->parentId && GroupHierarchy::thumbnailHostIds(groups).contains(*group->parentId);
}

namespace StackBrowseSelection {

Result activate(const QString &item, bool toggle, bool extend, const QSet<QString> &selection,
                const QStringList &cardOrder, const std::optional<QString> &anchor)
{
    const QSet<QString> members(cardOrder.begin(), cardOrder.end());
    Result result{selection & members, anchor};
    if (toggle) {
        if (!result.selection.remove(item))
            result.selection.insert(item);
        // The anchor moves even when the item was just deselected, so the next extending click
        // starts from it.
        result.anchor = item;
        return result;
    }
    if (extend) {
        const qsizetype from = anchor ? cardOrder.indexOf(*anchor) : -1;
        const qsizetype to = cardOrder.indexOf(item);
        // The range is added to the selection and the anchor stays: in a, b, c, d with anchor b,
        // extending to d and then to a leaves all four selected.
        if (from >= 0 && to >= 0) {
            for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
                result.selection.insert(cardOrder.at(i));
            return result;
        }
        result.selection.insert(item);
        result.anchor = item;
        return result;
    }
    result.selection = {item};
    result.anchor = item;
    return result;
}

} // namespace StackBrowseSelection

} // namespace zelvo
