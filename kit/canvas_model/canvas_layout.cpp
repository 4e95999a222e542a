/*
 * Works out sizes and places from plain numbers and keeps no state between calls. Card sizes
 * follow from aspect ratio and display mode. Masonry placement tracks one top per column, puts an
 * item at the lowest run of columns it covers and then raises those tops; the group sizes add
 * header and padding around such content. The remaining functions find room for new content,
 * either in the masonry columns or below what is already there.
 */
#include "kit/canvas_model/canvas_layout.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/group_record.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zelvo::CanvasLayout {

namespace {

// Where an item goes: the first column it covers and the y it starts at. Tops grow downwards, so a
// lower top means a place further up the canvas.
struct Window
{
    int start = 0;
    double top = 0;
};

// The y an item must start at to clear all `count` columns from `from` on. `count` must be at
// least 1.
double highestTop(const QList<double> &tops, qsizetype from, qsizetype count)
{
    double top = tops[from];
    for (qsizetype i = from + 1; i < from + count; ++i)
        top = std::max(top, tops[i]);
    return top;
}

// The window of `span` adjacent columns whose highest top is lowest; the leftmost of nearly equal windows wins.
Window lowestWindow(const QList<double> &tops, int span)
{
    const auto columns = tops.size();
    // An item as wide as the whole layout has one possible place, below the longest column. No
    // columns at all give y 0.
    if (span >= columns)
        return {0, columns == 0 ? 0.0 : highestTop(tops, 0, columns)};
    Window best{0, highestTop(tops, 0, span)};
    for (qsizetype start = 1; start <= columns - span; ++start) {
        const double top = highestTop(tops, start, span);
        // With tops 100, 40, 60, 50 and a span of 2, the windows start at 100, 60 and 60. The
        // second wins, and the third doesn't replace it because it isn't lower by more than the
        // tolerance.
        if (top < best.top - masonryTolerance)
            best = {int(start), top};
    }
    return best;
}

/// The columns' tops with the lowest top of every range of columns beside them, so that the column an item of one
/// column's width goes to is found without going through all columns for each item (a loose import of n cards has
/// about sqrt(n) columns).
class MasonryColumnTops
{
public:
    explicit MasonryColumnTops(const QList<double> &tops) : m_size(tops.size())
    {
        // Rounded up to a power of two so that the halves of a range are always two nodes of the
        // tree. Five columns get eight leaves, and the three spare ones stay at infinity, which is
        // below no limit.
        while (m_leaves < m_size)
            m_leaves *= 2;
        m_lowest.assign(std::size_t(2 * m_leaves), std::numeric_limits<double>::infinity());
        for (qsizetype i = 0; i < m_size; ++i)
            m_lowest[std::size_t(m_leaves + i)] = tops[i];
        // Runs from the last inner node to the root because a node needs both its children
        // finished.
        for (qsizetype node = m_leaves - 1; node >= 1; --node)
            m_lowest[std::size_t(node)] = std::min(m_lowest[std::size_t(2 * node)], m_lowest[std::size_t(2 * node + 1)]);
    }

    // Updates the leaf and then its ancestors: with eight leaves, column 2 is node 10, followed by
    // nodes 5, 2 and 1. The caller's own list of tops must be changed along with it, since
    // `lowestColumn` reads both.
    void set(qsizetype column, double top)
    {
        qsizetype node = m_leaves + column;
        m_lowest[std::size_t(node)] = top;
        for (node /= 2; node >= 1; node /= 2)
            m_lowest[std::size_t(node)] = std::min(m_lowest[std::size_t(2 * node)], m_lowest[std::size_t(2 * node + 1)]);
    }

    /// The first column at or after `from` whose top is below `limit`; -1 when there is none.
    qsizetype firstBelow(qsizetype from, double limit) const { return firstBelow(1, 0, m_leaves, from, limit); }

    /// As `lowestWindow` for an item one column wide: the leftmost column whose top no column right of it undercuts
    /// by more than the tolerance, found by following each such undercut.
    Window lowestColumn(const QList<double> &tops) const
    {
        // Needs at least one column. Tops of 50, 70, 30, 40, 10 lead from column 0 to 2 and then
        // to 4, the same columns at which a scan from left to right would change its choice.
        Window best{0, tops[0]};
        for (qsizetype next = firstBelow(1, best.top - masonryTolerance); next >= 0;
             next = firstBelow(best.start + 1, best.top - masonryTolerance))
            best = {int(next), tops[next]};
        return best;
    }

private:
    // `node` covers the columns from `begin` up to but not including `end`.
    qsizetype firstBelow(qsizetype node, qsizetype begin, qsizetype end, qsizetype from, double limit) const
    {
        // Skips a range that lies wholly before `from` or whose lowest top is not below the limit.
        if (end <= from || !(m_lowest[std::size_t(node)] < limit))
            return -1;
        if (end - begin == 1)
            return begin < m_size ? begin : -1;
        const qsizetype middle = begin + (end - begin) / 2;
        // The left half goes first, which makes the result the leftmost match. It can fail
        // although its lowest top is below the limit, when that column lies before `from`; the
        // right half is then tried.
        const qsizetype left = firstBelow(2 * node, begin, middle, from, limit);
        return left >= 0 ? left : firstBelow(2 * node + 1, middle, end, from, limit);
    }

    qsizetype m_size;
    qsizetype m_leaves = 1;
    // The tree in one array: the root at index 1, the children of node n at 2n and 2n + 1, the
    // leaves from `m_leaves` on. Index 0 is unused.
    std::vector<double> m_lowest;
};

// Columns an item of this width covers, 1 ... columns. A width that is no finite number covers one column.
int columnSpan(double width, int columns)
{
    // Covering k columns leaves room for k pitches less one gap. A width of exactly that gives k,
    // and anything wider gives k + 1.
    const double raw = std::ceil((width + masonryGap) / columnPitch);
    if (!std::isfinite(raw) || raw < 1)
        return 1;
    // Compared as a double before the conversion, so a huge width can't overflow the integer.
    return raw >= columns ? columns : int(raw);
}

// Sizes that are no finite numbers would spread NaN through every later position; they count as 0.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

QList<QSizeF> normalWidthSizes(const QList<double> &heights)
{
    QList<QSizeF> sizes;
    sizes.reserve(heights.size());
    for (double height : heights)
        sizes.append(QSizeF(cardWidthNormal, height));
    return sizes;
}

} // namespace

std::optional<double> usableAspectRatio(std::optional<double> aspectRatio)
{
    // `!(x > 0)` also turns NaN away.
    if (!aspectRatio || !(*aspectRatio > 0))
        return std::nullopt;
    // An infinite ratio passes; the thumbnail height it leads to is 0 and is raised to the minimum
    // by the clamp.
    return aspectRatio;
}

double cardWidth(CardRecord::DisplayMode displayMode)
{
    return displayMode == CardRecord::DisplayMode::Preview ? cardWidthPreview : cardWidthNormal;
}

double thumbHeight(std::optional<double> aspectRatio)
{
    const auto aspect = usableAspectRatio(aspectRatio);
    if (!aspect)
        return 116;
    // The height that shows the whole image at card width, kept between 90 and 320. A very wide
    // image gets 90 and a very tall one 320; the ratio is known to be above zero, so the division
    // holds.
    return std::clamp(cardWidthNormal / *aspect, 90.0, 320.0);
}

double previewThumbHeight(std::optional<double> aspectRatio)
{
    const auto aspect = usableAspectRatio(aspectRatio);
    // Without a ratio a preview takes the tallest height allowed, whereas a normal card takes 116,
    // near the low end of its range.
    if (!aspect)
        return 640;
    return std::clamp(cardWidthPreview / *aspect, 240.0, 640.0);
}

double thumbHeight(std::optional<double> aspectRatio, CardRecord::DisplayMode displayMode)
{
    return displayMode == CardRecord::DisplayMode::Preview ? previewThumbHeight(aspectRatio) : thumbHeight(aspectRatio);
}

QSizeF thumbSize(std::optional<double> aspectRatio, CardRecord::DisplayMode displayMode)
{
    return QSizeF(cardWidth(displayMode), thumbHeight(aspectRatio, displayMode));
}

// For the normal display mode; the height of a preview card comes from `cardSize`.
double cardHeight(std::optional<double> aspectRatio)
{
    return thumbHeight(aspectRatio) + cardThumbAllowance;
}

QSizeF cardSize(std::optional<double> aspectRatio, CardRecord::DisplayMode displayMode)
{
    return QSizeF(cardWidth(displayMode), thumbHeight(aspectRatio, displayMode) + cardThumbAllowance);
}

QSizeF largestCardSize()
{
    // A default QSizeF is -1 by -1, so the first card size replaces it in both directions.
    QSizeF largest;
    for (const auto mode : {CardRecord::DisplayMode::Normal, CardRecord::DisplayMode::Preview}) {
        // The smallest aspect ratio gives the tallest card; the heights are clamped.
        largest = largest.expandedTo(cardSize(1e-6, mode)).expandedTo(cardSize(std::nullopt, mode));
    }
    return largest;
}

MasonryResult masonryLayout(const QList<QSizeF> &sizes, int cols)
{
    const int columns = std::max(cols, 1);
    QList<double> tops(columns, 0.0);
    // A second form of `tops` for quick lookups. The two must hold the same values whenever an
    // item is placed.
    MasonryColumnTops lowest(tops);
    MasonryResult result;
    result.positions.reserve(sizes.size());
    double contentWidth = 0;
    for (const QSizeF &size : sizes) {
        const double width = finiteOrZero(size.width());
        const double height = finiteOrZero(size.height());
        const int span = columnSpan(width, columns);
        // The tree answers for single columns only, so wider items compare all windows. With just
        // one column there is nothing to search.
        const Window window = span == 1 && columns > 1 ? lowest.lowestColumn(tops) : lowestWindow(tops, span);
        const QPointF position(window.start * columnPitch, window.top);
        result.positions.append(position);
        for (int c = window.start; c < window.start + span; ++c) {
            // All covered columns get the same new top, including those that were shorter, so the
            // space left above the item there is not filled later. With tops 0 and 80, an item
            // over both columns with height 100 starts at 80 and leaves both at 180 plus the gap.
            tops[c] = window.top + height + masonryGap;
            lowest.set(c, tops[c]);
        }
        // Measured to the item's real right edge, so unused columns and the rest of a partly
        // covered column don't widen the content.
        contentWidth = std::max(contentWidth, position.x() + width);
    }
    if (sizes.isEmpty())
        return result;
    // A top includes the gap for a following item, which the last one doesn't have. The difference
    // can fall below zero with negative heights and then counts as 0.
    const double contentHeight = *std::max_element(tops.cbegin(), tops.cend()) - masonryGap;
    result.contentSize = QSizeF(contentWidth, contentHeight > 0 ? contentHeight : 0);
    return result;
}

MasonryResult masonryLayout(const QList<double> &heights, int cols)
{
    return masonryLayout(normalWidthSizes(heights), cols);
}

int looseImportColumns(const QList<double> &heights)
{
    constexpr int minimum = 5;
    if (heights.isEmpty())
        return minimum;
    double sum = 0;
    for (double height : heights)
        sum += height + masonryGap;
    // Aims at a roughly square area. The cards stacked in one column are `sum` high, so c columns
    // are about sum ÷ c high and c pitches wide, equal at c = sqrt(sum ÷ pitch). A sum of 64
    // pitches gives 8 columns; one of 9 pitches would give 3 and is raised to 5.
    const double columns = std::ceil(std::sqrt(sum / columnPitch));
    // Also keeps NaN and absurd sums (no caller makes one) from overflowing the integer.
    if (!(columns > minimum))
        return minimum;
    return columns > 1e6 ? 1000000 : int(columns);
}

MasonryResult looseImportLayout(const QList<double> &heights)
{
    return masonryLayout(heights, looseImportColumns(heights));
}

QPointF gridPosition(QPointF origin, int index, int cols)
{
    // A count below 1 would divide by zero; callers pass positive counts, so treat it like every masonry operation.
    const int columns = std::max(cols, 1);
    // Fills row by row from index 0: with 3 columns, index 7 goes to column 1 of row 2. The index
    // must not be negative, or the cell falls left of or above the origin.
    return origin + QPointF((index % columns) * columnPitch, (index / columns) * rowPitch);
}

QSizeF groupContentSize(const QList<QSizeF> &sizes, int cols)
{
    const QSizeF content = masonryLayout(sizes, cols).contentSize;
    // Padding goes on the left, right and bottom; at the top the header takes its place.
    return QSizeF(content.width() + 2 * groupPadding, content.height() + groupHeaderHeight + groupPadding);
}

QSizeF groupContentSize(const QList<double> &heights, int cols)
{
    return groupContentSize(normalWidthSizes(heights), cols);
}

QSizeF groupGridSize(int count, int cols)
{
    // A count of 0 or less is sized like one card, so an empty group still has room for a first
    // member.
    return groupContentSize(QList<double>(std::max(count, 1), defaultCardHeight), cols);
}

QRectF wrappedGroupFrame(const QRectF &content)
{
    // Uses the same margins as `groupContentSize`, so the content's top-left corner lies one
    // padding in and one header down from the frame's.
    return QRectF(content.left() - groupPadding, content.top() - groupHeaderHeight,
                  content.width() + 2 * groupPadding, content.height() + groupHeaderHeight + groupPadding);
}

// Reads the column tops off the existing items, which may lie anywhere and needn't follow the
// masonry. To append several cards, include the ones already placed in `existing` on the next
// call, as nothing is remembered here.
QPointF masonryAppendPosition(QPointF origin, const QList<ExistingItem> &existing, int cols, double newCardWidth)
{
    const int columns = std::max(cols, 1);
    // Starting at the origin keeps a new card from going above it, even if the existing items all
    // end higher up.
    QList<double> tops(columns, origin.y());
    for (const ExistingItem &item : existing) {
        for (int j = 0; j < columns; ++j) {
            const double columnX = origin.x() + j * columnPitch;
            // Tests the strip a normal card would fill, without the gap beside it. An item that
            // reaches in by no more than the tolerance doesn't push the column down.
            if (item.x < columnX + cardWidthNormal - masonryTolerance && columnX < item.x + item.width - masonryTolerance)
                tops[j] = std::max(tops[j], item.y + item.height + masonryGap);
        }
    }
    const Window window = lowestWindow(tops, columnSpan(newCardWidth, columns));
    return QPointF(origin.x() + window.start * columnPitch, window.top);
}

QPointF masonryAppendPosition(QPointF origin, const QList<ExistingCard> &existing, int cols)
{
    QList<ExistingItem> items;
    items.reserve(existing.size());
    for (const ExistingCard &card : existing)
        items.append({card.x, card.y, cardWidthNormal, card.height});
    return masonryAppendPosition(origin, items, cols, cardWidthNormal);
}

bool overlapsAny(const QRectF &frame, const QList<QRectF> &content)
{
    // QRectF::intersects wants a shared area, so rectangles that only touch stay apart.
    return std::any_of(content.cbegin(), content.cend(), [&](const QRectF &other) { return frame.intersects(other); });
}

QPointF spotBelowContent(const QList<QRectF> &content, QPointF emptyFallback)
{
    if (content.isEmpty())
        return emptyFallback;
    double left = content.first().left();
    double bottom = content.first().bottom();
    for (const QRectF &frame : content) {
        left = std::min(left, frame.left());
        bottom = std::max(bottom, frame.bottom());
    }
    // Aligned with the leftmost edge and below the lowest bottom. The two can come from different
    // rectangles.
    return {left, bottom + contentGapBelow};
}

QPointF freeOrigin(const QRectF &preferred, const QList<QRectF> &content)
{
    // Free spaces between existing content are not searched: the preferred place is taken as it
    // is, or else the spot below everything.
    if (!overlapsAny(preferred, content))
        return preferred.topLeft();
    return spotBelowContent(content, preferred.topLeft());
}

QPointF freeBlockOrigin(QPointF origin, QSizeF blockSize, const QList<QRectF> &content)
{
    const QPointF chrome(groupPadding, groupHeaderHeight);
    // `origin` is where the cards start, so the frame to test reaches further up and left by the
    // header and padding.
    const QRectF framed(origin - chrome, QSizeF(blockSize.width() + 2 * groupPadding,
                                                blockSize.height() + groupHeaderHeight + groupPadding));
    const QPointF corner = freeOrigin(framed, content);
    // Returns the given origin itself when the place is free, because subtracting the chrome and
    // adding it back could round it. A new corner is moved inwards again to where the cards start.
    return corner == framed.topLeft() ? origin : corner + chrome;
}

QList<QPointF> packBelow(const QList<QSizeF> &sizes, const QList<QRectF> &existing, double gap,
                         double rowWidthLimit, QPointF emptyFallbackOrigin)
{
    double left = emptyFallbackOrigin.x();
    double y = emptyFallbackOrigin.y();
    if (!existing.isEmpty()) {
        left = existing.first().left();
        double bottom = existing.first().bottom();
        for (const QRectF &frame : existing) {
            // Looks at both edges because a rectangle with a negative width has its right edge on
            // the left; the next line does the same for the height.
            left = std::min(left, std::min(frame.left(), frame.right()));
            bottom = std::max(bottom, std::max(frame.top(), frame.bottom()));
        }
        y = bottom + gap;
    }
    QList<QPointF> origins;
    origins.reserve(sizes.size());
    double x = left;
    double rowHeight = 0;
    for (const QSizeF &size : sizes) {
        // The first item of a row is exempt, so one wider than the limit gets its own row without
        // leaving an empty row before it. With a limit of 500, a gap of 20 and widths of 200,
        // items start at 0 and 220; the third would end at 640 and wraps.
        if (x > left && x + size.width() - left > rowWidthLimit) {
            // The finished row's height is needed here, so it is reset afterwards.
            y += gap + rowHeight;
            rowHeight = 0;
            x = left;
        }
        origins.append(QPointF(x, y));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + gap;
    }
    return origins;
}

QList<GroupStowPlacement> stowGroupPlacements(const QList<GroupRecord> &groups, const QList<QRectF> &existing,
                                              double gap, double rowWidthLimit, QPointF emptyFallbackOrigin)
{
    // Points into `groups`, which outlives the list. Nested groups get no placement of their own.
    QList<const GroupRecord *> topLevel;
    for (const GroupRecord &group : groups) {
        if (!group.parentId)
            topLevel.append(&group);
    }
    // Reading order: top to bottom, then left to right. Stacking order and finally the id settle
    // ties, so groups with distinct ids don't depend on the order they arrive in.
    std::stable_sort(topLevel.begin(), topLevel.end(), [](const GroupRecord *a, const GroupRecord *b) {
        if (a->y != b->y)
            return a->y < b->y;
        if (a->x != b->x)
            return a->x < b->x;
        if (a->zOrder != b->zOrder)
            return a->zOrder < b->zOrder;
        return codePointLess(a->id, b->id);
    });
    // Equal slots of one normal card, whatever the groups' own sizes. The packed origins come back
    // in the order of `topLevel`.
    const QList<QSizeF> slots(topLevel.size(), QSizeF(cardWidthNormal, defaultCardHeight));
    const QList<QPointF> origins = packBelow(slots, existing, gap, rowWidthLimit, emptyFallbackOrigin);
    QList<GroupStowPlacement> placements;
    placements.reserve(topLevel.size());
    for (qsizetype i = 0; i < topLevel.size(); ++i)
        placements.append({topLevel[i]->id, origins[i]});
    return placements;
}

bool initiallyCollapsed(int directMemberCount)
{
    // A group with exactly the threshold's number of members stays expanded.
    return directMemberCount > largeGroupCollapseThreshold;
}

} // namespace zelvo::CanvasLayout
