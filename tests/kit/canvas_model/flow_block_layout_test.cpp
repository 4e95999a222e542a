/*
 * Exercises the lane layout of a flow block and the two lookups that read its result. Items and a
 * stage configuration go into FlowBlockLayout::layout, which returns the block frame, lane frames,
 * lane counts, and a position and frame per item. laneIndex then maps a point to a lane, and
 * insertionIndex maps a point's height to a place in an ordered list of ids. The expected numbers
 * are written out by hand, so a change to any spacing constant shows up in many cases at once.
 */
#include "kit/canvas_model/calendar_block_layout.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/database/block_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

using FlowBlockLayout::Item;
using FlowBlockLayout::Result;

// Ids are appended as given, without removing repeats; the test with two stages called "s" depends
// on that.
BlockConfig stagesConfig(const QStringList &ids)
{
    BlockConfig config;
    for (const QString &id : ids)
        config.stages.append({id, id, std::nullopt, std::nullopt});
    return config;
}

// Height comes before width in the parameters, but QSizeF takes width first. The defaults give a
// 162 by 146 card, which fits a 186 wide lane with 12 on either side.
Item card(const QString &id, std::optional<QString> slot, qint64 order = 0, double height = 146, double width = 162)
{
    return {id, false, std::move(slot), order, QSizeF(width, height)};
}

const BlockConfig threeStages = stagesConfig({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")});

TEST(FlowBlockLayout, EmptyDefaultBlockHasFourLanes)
{
    // Width is 12 + 4 * 186 + 12 = 768 and height is 43 + 220 + 12 = 275. Lanes touch without a
    // gap, and an empty lane is still 220 high.
    const Result result = FlowBlockLayout::layout(QPointF(0, 0), threeStages, {});
    EXPECT_EQ(result.frame, QRectF(0, 0, 768, 275));
    const QList<QRectF> lanes{QRectF(12, 43, 186, 220), QRectF(198, 43, 186, 220), QRectF(384, 43, 186, 220),
                              QRectF(570, 43, 186, 220)};
    EXPECT_EQ(result.laneFrames, lanes);
    EXPECT_EQ(result.laneCounts, QList<int>({0, 0, 0, 0}));
    EXPECT_TRUE(result.positions.isEmpty());
    EXPECT_TRUE(result.itemFrames.isEmpty());
}

struct PlacementCase
{
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    BlockConfig config;
    QPointF origin;
    QList<Item> items;
    QRectF frame;
    // Entry 0 is the unsorted lane; stage n of the configuration, counted from zero, is at n + 1.
    QList<int> counts;
    QHash<QString, QPointF> positions;
};

class FlowBlockPlacement : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(FlowBlockPlacement, PlacesItemsInTheirLanes)
{
    const PlacementCase &c = GetParam();
    const Result result = FlowBlockLayout::layout(c.origin, c.config, c.items);
    EXPECT_EQ(result.frame, c.frame);
    EXPECT_EQ(result.laneCounts, c.counts);
    EXPECT_EQ(result.positions, c.positions);
    // Invariants: one lane per stage plus the unsorted one, every item placed, frame origin = position.
    EXPECT_EQ(result.laneFrames.size(), c.config.stages.size() + 1);
    EXPECT_EQ(result.positions.size(), c.items.size());
    // Comparing against the input size shows that layout never resizes a card: the 480 wide one
    // keeps its width although its lane is 186 wide.
    for (const Item &item : c.items)
        EXPECT_EQ(result.itemFrames.value(item.id), QRectF(result.positions.value(item.id), item.size)) << item.id.toStdString();
}

// Ids are zero-padded, c00 to c11, so sorting by id agrees with sorting by order.
const QList<Item> twelveInOneLane = [] {
    QList<Item> items;
    for (int i = 0; i < 12; ++i)
        items.append(card(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("s1"), i));
    return items;
}();

QHash<QString, QPointF> twelvePositions()
{
    QHash<QString, QPointF> positions;
    // Each card advances by its height plus a gap, 146 + 12 = 158, so c01 sits at 71 + 158 = 229.
    for (int i = 0; i < 12; ++i)
        positions.insert(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QPointF(210, 71 + i * 158));
    return positions;
}

// A card sits 12 right of its lane's left edge and 28 below its top, so in the s1 lane at (198,
// 43) the first one lands at (210, 71). Each card adds its height plus 12: two of height 100 need
// 28 + 2 * 112 = 252, which exceeds the 220 minimum and stretches the block. Lane 0 takes cards
// with no slot or with a slot that matches no stage. Order decides the stacking, and equal orders
// fall back to the id.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowBlockPlacement,
    testing::Values(
        PlacementCase{"card_in_second_stage", threeStages, QPointF(0, 0), {card("a", QStringLiteral("s2"))},
                      QRectF(0, 0, 768, 275), {0, 0, 1, 0}, {{"a", QPointF(396, 71)}}},
        PlacementCase{"no_stages_one_lane",
                      BlockConfig(),
                      QPointF(0, 0),
                      {card("a", std::nullopt), card("b", QStringLiteral("s1"), 1)},
                      QRectF(0, 0, 210, 43 + 344 + 12),
                      {2},
                      {{"a", QPointF(24, 71)}, {"b", QPointF(24, 229)}}},
        PlacementCase{"stale_stage_goes_to_lane_zero", threeStages, QPointF(0, 0),
                      {card("a", QStringLiteral("removed-stage"))}, QRectF(0, 0, 768, 275), {1, 0, 0, 0},
                      {{"a", QPointF(24, 71)}}},
        PlacementCase{"equal_orders_by_id",
                      threeStages,
                      QPointF(0, 0),
                      {card("b", QStringLiteral("s1"), 5, 100), card("a", QStringLiteral("s1"), 5, 100)},
                      QRectF(0, 0, 768, 43 + 252 + 12),
                      {0, 2, 0, 0},
                      {{"a", QPointF(210, 71)}, {"b", QPointF(210, 183)}}},
        PlacementCase{"distinct_orders_win_over_input_order",
                      threeStages,
                      QPointF(0, 0),
                      {card("a", QStringLiteral("s3"), 2, 100), card("b", QStringLiteral("s3"), 1, 100)},
                      QRectF(0, 0, 768, 43 + 252 + 12),
                      {0, 0, 0, 2},
                      {{"b", QPointF(582, 71)}, {"a", QPointF(582, 183)}}},
        PlacementCase{"twelve_cards_stretch_every_lane", threeStages, QPointF(0, 0), twelveInOneLane,
                      QRectF(0, 0, 768, 43 + 1924 + 12), {0, 12, 0, 0}, twelvePositions()},
        PlacementCase{"origin_offsets_everything", threeStages, QPointF(-100, 50),
                      {card("a", QStringLiteral("s2"), 0, 120, 480)}, QRectF(-100, 50, 768, 275), {0, 0, 1, 0},
                      {{"a", QPointF(296, 121)}}}),
    [](const testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

TEST(FlowBlockLayout, TwelveCardsMakeEveryLaneTall)
{
    const Result result = FlowBlockLayout::layout(QPointF(0, 0), threeStages, twelveInOneLane);
    // The tallest lane sets the height for all four: 28 + 12 * 158 = 1924, even where a lane is
    // empty.
    for (const QRectF &lane : result.laneFrames)
        EXPECT_EQ(lane.height(), 1924);
}

TEST(FlowBlockLayout, CalendarSettingsHandOverToTheCalendarLayout)
{
    BlockConfig config = threeStages;
    // The stages stay in the configuration, so this shows that calendar settings take precedence
    // over them. Comparing whole results also proves that the origin and the items are passed on,
    // including one whose slot is a stage id and not a day.
    config.calendar.emplace(CalendarBlockConfiguration::Mode::Week, *CalendarDay::fromRawValue(u"2025-01-01"));
    const QList<Item> items{card("a", QStringLiteral("2025-01-02")), card("b", QStringLiteral("s1"))};
    EXPECT_EQ(FlowBlockLayout::layout(QPointF(5, 7), config, items),
              CalendarBlockLayout::layout(QPointF(5, 7), *config.calendar, items));
}

TEST(FlowBlockLayout, BrokenSizesAndRepeatedStagesGiveFiniteGeometry)
{
    BlockConfig config = stagesConfig({QStringLiteral("s"), QStringLiteral("s")});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<Item> items{card("a", QStringLiteral("s"), 0, nan, nan), card("b", QStringLiteral("s"), 1, -50, inf),
                            card("c", QStringLiteral("s"), 2, 0, 0), card("d", QStringLiteral("s"), 3)};
    const Result result = FlowBlockLayout::layout(QPointF(0, 0), config, items);
    // With two stages sharing an id, the first match takes all four cards and the second lane
    // stays empty, though it still exists.
    EXPECT_EQ(result.laneCounts, QList<int>({0, 4, 0}));
    for (auto it = result.itemFrames.cbegin(); it != result.itemFrames.cend(); ++it) {
        EXPECT_TRUE(std::isfinite(it->x()) && std::isfinite(it->y()) && std::isfinite(it->width())
                    && std::isfinite(it->height()))
            << it.key().toStdString();
    }
    // Unusable sizes count as zero: the card after them follows three empty slots.
    EXPECT_EQ(result.positions.value("d"), QPointF(210, 71 + 3 * 12));
    EXPECT_TRUE(std::isfinite(result.frame.height()));
}

TEST(FlowBlockLayout, LaneIndexUsesHalfOpenLanes)
{
    const Result result = FlowBlockLayout::layout(QPointF(0, 0), threeStages, {});
    struct Case
    {
        QPointF point;
        std::optional<int> lane;
    };
    const Case cases[] = {
        {QPointF(198, 100), 1},          // the edge lanes 0 and 1 share belongs to lane 1
        {QPointF(12, 43), 0},            // the top-left corner is inside
        {QPointF(197.99, 262.99), 0},    //
        {QPointF(100, 263), std::nullopt}, // the bottom edge is outside
        {QPointF(100, 42), std::nullopt},  // header band
        {QPointF(6, 100), std::nullopt},   // left margin
        {QPointF(756, 100), std::nullopt}, // right margin starts at the last lane's right edge
        {QPointF(755.5, 100), 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FlowBlockLayout::laneIndex(c.point, result), c.lane) << c.point.x() << "," << c.point.y();
}

TEST(FlowBlockLayout, InsertionIndexCountsItemsWhoseMiddleIsAbove)
{
    const QList<Item> items{card("a", QStringLiteral("s1"), 0), card("b", QStringLiteral("s1"), 1),
                            card("c", QStringLiteral("s1"), 2)};
    // A card counts once the point reaches its middle, so 143.9 gives 0 and 144 gives 1. The id
    // "ghost" has no frame in the result and is skipped without being counted: y = 302 gives 2,
    // not 3.
    const Result result = FlowBlockLayout::layout(QPointF(0, 0), threeStages, items);
    // Middles: a 71 + 73 = 144, b 229 + 73 = 302, c 387 + 73 = 460.
    const QStringList ordered{"a", "ghost", "b", "c"};
    struct Case
    {
        double y;
        int index;
    };
    const Case cases[] = {{0, 0}, {143.9, 0}, {144, 1}, {301, 1}, {302, 2}, {459, 2}, {460, 3}, {10000, 3}};
    for (const Case &c : cases) {
        // The lane and the point's x do not matter.
        EXPECT_EQ(FlowBlockLayout::insertionIndex(QPointF(0, c.y), 3, result, ordered), c.index) << c.y;
        EXPECT_EQ(FlowBlockLayout::insertionIndex(QPointF(9999, c.y), 0, result, ordered), c.index) << c.y;
    }
    // The ordered list drives the count, so an empty one gives 0 even though the result holds
    // three cards.
    EXPECT_EQ(FlowBlockLayout::insertionIndex(QPointF(0, 0), 1, result, {}), 0);
}

} // namespace
} // namespace zelvo
