/*
 * Checks the layout arithmetic of the canvas: card sizes, placement in columns, group frames and
 * the packing of items below existing ones. The functions are called with plain numbers and return
 * positions or sizes, so no state is shared between tests. Many expected values follow from a
 * normal card of 162 by 146 and a gap of 20, which gives columns 182 apart and rows 166 apart. Bad
 * input such as NaN or zero columns is mixed in, since it has to give usable positions too. For
 * many columns, a simple scan written here serves as the reference.
 */
#include "kit/canvas_model/canvas_layout.h"
#include "kit/database/group_record.h"

#include "canvas_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace zelvo {
namespace {

using CanvasLayout::ExistingCard;
using CanvasLayout::ExistingItem;
using CardMode = CardRecord::DisplayMode;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(CanvasLayoutTest, CardSizesFollowTheAspectRatio)
{
    struct Row
    {
        std::optional<double> aspect;
        QSizeF normal;
        QSizeF preview;
    };
    // The height is the width divided by the aspect ratio, kept within limits, plus 30: for 1.5
    // that is 162 / 1.5 + 30 = 138 and 480 / 1.5 + 30 = 350. The limits are 90 and 320 for a
    // normal card, 240 and 640 for a preview. A ratio that is absent, zero, negative or NaN gives
    // the default sizes, while infinity divides to 0 and ends at the minimum.
    const Row rows[] = {
        {std::nullopt, {162, 146}, {480, 670}},
        {0.0, {162, 146}, {480, 670}},
        {-1.0, {162, 146}, {480, 670}},
        {nan, {162, 146}, {480, 670}},
        {1.0, {162, 192}, {480, 510}},
        {3.0, {162, 120}, {480, 270}},  // 54 and 160 are below the minimums
        {0.25, {162, 350}, {480, 670}}, // 648 and 1920 are above the maximums
        {1.5, {162, 138}, {480, 350}},
        {std::numeric_limits<double>::infinity(), {162, 120}, {480, 270}},
    };
    for (const Row &row : rows) {
        // -99 marks the row without a ratio in failure messages.
        SCOPED_TRACE(row.aspect ? *row.aspect : -99);
        EXPECT_EQ(CanvasLayout::cardSize(row.aspect, CardMode::Normal), row.normal);
        EXPECT_EQ(CanvasLayout::cardSize(row.aspect, CardMode::Preview), row.preview);
        EXPECT_EQ(CanvasLayout::cardHeight(row.aspect), row.normal.height());
        EXPECT_EQ(CanvasLayout::thumbSize(row.aspect, CardMode::Normal), QSizeF(162, row.normal.height() - 30));
        EXPECT_EQ(CanvasLayout::thumbHeight(row.aspect, CardMode::Preview), row.preview.height() - 30);
    }
    EXPECT_EQ(CanvasLayout::cardWidth(CardMode::Normal), 162);
    EXPECT_EQ(CanvasLayout::cardWidth(CardMode::Preview), 480);
}

TEST(CanvasLayoutTest, MasonryPlacesItemsInTheLowestLeftmostColumns)
{
    struct Row
    {
        const char *name;
        QList<QSizeF> sizes;
        int cols;
        QList<QPointF> positions;
        QSizeF content;
    };
    const QSizeF card(162, 146);
    // In the first row the fifth card goes back to column 0 at 146 + 20 = 166, and the content is
    // 546 + 162 = 708 wide. The gap after the last item is not part of the content. The preview
    // card would need three columns but gets the two there are, and keeps its width of 480.
    const Row rows[] = {
        {"five cards in four columns", {card, card, card, card, card}, 4,
         {{0, 0}, {182, 0}, {364, 0}, {546, 0}, {0, 166}}, {708, 312}},
        {"a preview card clamped to two columns", {{480, 670}}, 2, {{0, 0}}, {480, 670}},
        {"no items", {}, 3, {}, {0, 0}},
        {"zero columns count as one", {card, card}, 0, {{0, 0}, {0, 166}}, {162, 312}},
        {"a short card fills the lower column", {{162, 300}, {162, 100}, card}, 2, {{0, 0}, {182, 0}, {182, 120}},
         {344, 300}},
        {"a wide item waits for a window of two columns", {{162, 100}, {344, 50}}, 3, {{0, 0}, {182, 0}}, {526, 100}},
        {"zero-sized items", {{0, 0}}, 2, {{0, 0}}, {0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = CanvasLayout::masonryLayout(row.sizes, row.cols);
        EXPECT_EQ(result.positions, row.positions);
        EXPECT_EQ(result.contentSize, row.content);
    }
    // The variant that takes heights alone assumes normal card widths, so it must agree with the
    // first row above.
    EXPECT_EQ(CanvasLayout::masonryLayout(QList<double>{146, 146, 146, 146, 146}, 4).contentSize, QSizeF(708, 312));
}

/// Masonry placed by looking at every window of columns for every item: the leftmost window whose highest top no
/// later window undercuts by more than the tolerance.
QList<QPointF> masonryByScanning(const QList<QSizeF> &sizes, int cols)
{
    QList<double> tops(cols, 0.0);
    QList<QPointF> positions;
    for (const QSizeF &size : sizes) {
        // One gap is added because an item of n columns contains n - 1 gaps: 162 gives 182 / 182 =
        // 1, 344 gives 2, and 480 gives 2.75, rounded up to 3. The clamp keeps the window inside
        // the grid.
        const int span = std::clamp(int(std::ceil((size.width() + CanvasLayout::masonryGap) / CanvasLayout::columnPitch)),
                                    1, cols);
        // An item resting on several columns starts below the tallest of them, so a window is as
        // high as its highest top.
        const auto highest = [&](int from) { return *std::max_element(tops.begin() + from, tops.begin() + from + span); };
        int best = 0;
        double bestTop = highest(0);
        for (int start = 1; start + span <= cols; ++start) {
            // Measured against the current best, not the neighbour: with tops 100, 100 - 0.6 t and
            // 100 - 1.2 t for a tolerance t, the second does not win but the third does.
            if (highest(start) < bestTop - CanvasLayout::masonryTolerance) {
                best = start;
                bestTop = highest(start);
            }
        }
        positions.append(QPointF(best * CanvasLayout::columnPitch, bestTop));
        // All columns covered get the same new top, so a hollow left under a wide item is not
        // filled later.
        for (int c = best; c < best + span; ++c)
            tops[c] = bestTop + size.height() + CanvasLayout::masonryGap;
    }
    return positions;
}

// Many columns, heights that tie or differ by less than the tolerance, and now and then a wide item: the same
// places as a scan of every column gives.
TEST(CanvasLayoutTest, MasonryOfManyColumnsPlacesAsAScanOfEveryColumn)
{
    std::mt19937 random(7);
    for (const int cols : {1, 2, 3, 7, 64, 301}) {
        QList<QSizeF> sizes;
        for (int i = 0; i < 3000; ++i) {
            // Four picks in ten give equal heights, two give heights that differ by less than
            // 2e-6, and the rest vary from 120 to 319. Pick 9 also varies the width: 162, 344 or
            // 526, which is exactly one, two or three columns.
            const int pick = int(random() % 10);
            const double height = pick < 4 ? 146 : pick < 6 ? 146 + 1e-7 * double(random() % 20) : 120 + double(random() % 200);
            const double width = pick == 9 ? 162 + 182 * double(random() % 3) : 162;
            sizes.append(QSizeF(width, height));
        }
        SCOPED_TRACE(cols);
        EXPECT_EQ(CanvasLayout::masonryLayout(sizes, cols).positions, masonryByScanning(sizes, cols));
    }
}

TEST(CanvasLayoutTest, MasonryNeverSpreadsNaNFromABadSize)
{
    // The bad item comes first, so that a NaN column top would affect the two good cards after it.
    const auto result = CanvasLayout::masonryLayout(QList<QSizeF>{{nan, nan}, {162, 146}, {162, 146}}, 2);
    for (const QPointF &p : result.positions)
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_TRUE(std::isfinite(result.contentSize.width()) && std::isfinite(result.contentSize.height()));
}

TEST(CanvasLayoutTest, GroupSizesAddTheChrome)
{
    // The chrome adds 12 on the left, right and bottom and 43 on top: 162 + 24 = 186 and 146 + 43
    // + 12 = 201. An empty group is as large as one with a single card. Five cards in four columns
    // give 708 + 24 = 732 by 312 + 55 = 367.
    EXPECT_EQ(CanvasLayout::groupGridSize(0, 4), QSizeF(186, 201));
    EXPECT_EQ(CanvasLayout::groupGridSize(1, 4), QSizeF(186, 201));
    EXPECT_EQ(CanvasLayout::groupGridSize(5, 4), QSizeF(732, 367));
    EXPECT_EQ(CanvasLayout::groupContentSize(QList<double>{146, 146}, 1), QSizeF(186, 367));
    // Here the content frame is given and the group grows around it: 112 - 12 and 143 - 43 both
    // give 100.
    EXPECT_EQ(CanvasLayout::wrappedGroupFrame(QRectF(112, 143, 162, 146)), QRectF(100, 100, 186, 201));
    EXPECT_EQ(CanvasLayout::groupHeaderHeight, 43);
}

TEST(CanvasLayoutTest, LooseImportIsRoughlySquareWithAtLeastFiveColumns)
{
    EXPECT_EQ(CanvasLayout::looseImportColumns({}), 5);
    EXPECT_EQ(CanvasLayout::looseImportColumns(QList<double>(3, 146)), 5);
    EXPECT_EQ(CanvasLayout::looseImportColumns(QList<double>(100, 146)), 10);
    EXPECT_EQ(CanvasLayout::looseImportColumns(QList<double>{nan}), 5);
    // With five columns the sixth card is the first to start a second row.
    EXPECT_EQ(CanvasLayout::looseImportLayout(QList<double>(6, 146)).positions.last(), QPointF(0, 166));
}

TEST(CanvasLayoutTest, GridPositionWrapsRows)
{
    EXPECT_EQ(CanvasLayout::gridPosition({10, 20}, 0, 3), QPointF(10, 20));
    // Index 4 in three columns is row 1, column 1: 10 + 182 = 192 and 20 + 166 = 186.
    EXPECT_EQ(CanvasLayout::gridPosition({10, 20}, 4, 3), QPointF(192, 186));
    EXPECT_EQ(CanvasLayout::gridPosition({0, 0}, 2, 0), QPointF(0, 332)); // a bad count is one column, not a crash
}

TEST(CanvasLayoutTest, AppendChoosesTheLeftmostOfNearlyEqualColumns)
{
    const QPointF origin(12, 43);
    // Column tops (content origin 43): column 0 at 100, column 1 at 100.0000005.
    const QList<ExistingCard> nearlyEqual{{12, 0, 80}, {194, 0, 80.0000005}};
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, nearlyEqual, 2), QPointF(12, 100));
    // A third column filled only to 50 wins over both.
    QList<ExistingCard> withLower = nearlyEqual;
    withLower.append({376, 0, 30});
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, withLower, 3), QPointF(376, 50));
    // Empty group: the content origin.
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, QList<ExistingCard>{}, 3), origin);
}

TEST(CanvasLayoutTest, AppendOfAWideCardNeedsAWindow)
{
    const QPointF origin(0, 0);
    // A preview card (480 wide) covers columns 0-2; a normal card in column 3 is shorter.
    const QList<ExistingItem> existing{{0, 0, 480, 670}, {546, 0, 162, 146}};
    // Columns 0 to 2 are filled to 670 + 20 = 690 and column 3 to 166, so a single-column card
    // goes to column 3.
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, existing, 4, 162), QPointF(546, 166));
    // A width of 344 takes two adjacent columns. Each possible pair includes one filled to 690, so
    // the leftmost pair wins at that height.
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, existing, 4, 344), QPointF(0, 690));
    // An item that only touches a column within the tolerance does not block it.
    const QList<ExistingItem> touching{{0, 0, 182.0000001, 500}};
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, touching, 2, 162), QPointF(182, 0));
    // A width of NaN is placed like a card of one column.
    EXPECT_EQ(CanvasLayout::masonryAppendPosition(origin, existing, 4, nan), QPointF(546, 166));
}

TEST(CanvasLayoutTest, PackBelowFillsRowsUnderTheExistingFrames)
{
    const QList<QSizeF> three(3, QSizeF(162, 146));
    // With no frames to go below, packing starts at the given fallback point.
    EXPECT_EQ(CanvasLayout::packBelow({{162, 146}}, {}, 40, 500, {76, 80}), QList<QPointF>{QPointF(76, 80)});
    const QList<QRectF> existing{{100, 0, 50, 50}, {30, 10, 50, 200}};
    // The start is the smallest left edge, 30, and the lowest bottom edge plus the gap, 210 + 40 =
    // 250. The next item stands at 30 + 162 + 40 = 232. A third one there would end at 596, past
    // 30 + 500, so it opens a new row at 250 + 146 + 40 = 436.
    EXPECT_EQ(CanvasLayout::packBelow(three, existing, 40, 500, {76, 80}),
              (QList<QPointF>{{30, 250}, {232, 250}, {30, 436}}));
    // The first item of a row is placed even when it alone is wider than the limit.
    EXPECT_EQ(CanvasLayout::packBelow({{900, 10}, {900, 20}}, {}, 10, 500, {0, 0}),
              (QList<QPointF>{{0, 0}, {0, 20}}));
    EXPECT_TRUE(CanvasLayout::packBelow({}, existing, 40, 500, {0, 0}).isEmpty());
}

TEST(CanvasLayoutTest, StowPlacementOrdersTopLevelGroupsByPosition)
{
    // The input order is deliberately mixed. Groups are sorted by y, then by x, and the twins,
    // equal in both, by id, so the result does not depend on the input order. "nested" has a
    // parent and gets no placement of its own.
    GroupRecord right = test::makeGroup(QStringLiteral("right"));
    right.x = 500;
    right.y = 10;
    GroupRecord left = test::makeGroup(QStringLiteral("left"));
    left.x = 100;
    left.y = 10;
    GroupRecord upper = test::makeGroup(QStringLiteral("upper"));
    upper.x = 900;
    upper.y = 0;
    GroupRecord twinB = test::makeGroup(QStringLiteral("twinB"));
    twinB.y = 50;
    GroupRecord twinA = test::makeGroup(QStringLiteral("twinA"));
    twinA.y = 50;
    const GroupRecord nested = test::makeGroup(QStringLiteral("nested"), QStringLiteral("left"));
    const auto placements = CanvasLayout::stowGroupPlacements({right, nested, left, twinB, upper, twinA}, {}, 20, 10000,
                                                              {0, 0});
    QStringList order;
    for (const auto &placement : placements)
        order.append(placement.groupId);
    EXPECT_EQ(order, (QStringList{"upper", "left", "right", "twinA", "twinB"}));
    // The second place starts at 162 + 20 = 182: a stowed group takes the width of a card, not the
    // 400 in its record.
    EXPECT_EQ(placements[1], (CanvasLayout::GroupStowPlacement{QStringLiteral("left"), QPointF(182, 0)}));
}

TEST(CanvasLayoutTest, LargeGroupsStartCollapsed)
{
    // 24 is the last count that still starts expanded.
    EXPECT_FALSE(CanvasLayout::initiallyCollapsed(24));
    EXPECT_TRUE(CanvasLayout::initiallyCollapsed(25));
}

} // namespace
} // namespace zelvo
