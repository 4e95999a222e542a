/*
 * Runs hand-written JSON snapshots through layoutSnapshotJson and checks the JSON that comes back.
 * The "blocks" section reports each block's frame, lanes and calendar rows, while "groups" and
 * "cards" hold the frames of the members placed in those lanes. One snapshot combines a flow
 * block, a calendar week and a collapsed block, so lane frames and member frames can be checked
 * against each other.
 */
#include "kit/canvas_model/block_layout_json.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/vocabulary/kit_localization.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Builds an expected frame; JSON objects compare by key and numbers by value, so neither key order
// nor 12 against 12.0 matters.
json rect(double x, double y, double w, double h)
{
    return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

class BlockLayoutJson : public testing::Test
{
protected:
    void SetUp() override { m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback()); }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(BlockLayoutJson, BlocksReportFramesLanesAndCalendarRows)
{
    // The open blocks store a size of 10 × 10, so the larger frames expected below must come from
    // the layout and not from the input.
    const json input = R"({
        "groups": [
            {"id": "flow", "kind": "flow", "x": 0, "y": 0, "w": 10, "h": 10,
             "blockConfig": {"stages": [{"id": "s1", "name": "A"}, {"id": "s2", "name": "B"}]}},
            {"id": "nested", "parentId": "flow", "slot": "s2", "x": 900, "y": 900, "w": 300, "h": 300},
            {"id": "cal", "kind": "calendar", "x": 0, "y": 1000, "w": 10, "h": 10,
             "blockConfig": {"calendar": {"mode": "week", "weekStart": "2025-01-01"}, "stages": []}},
            {"id": "row", "parentId": "cal", "slot": "2025-01-03", "x": 2000, "y": 2000, "w": 300, "h": 200},
            {"id": "folded", "kind": "flow", "collapsed": true, "x": 5000, "y": 0, "w": 900, "h": 400,
             "blockConfig": {"stages": []}}
        ],
        "cards": [
            {"id": "f1", "groupId": "flow", "slot": "s1", "fileRefId": "r1"},
            {"id": "c1", "groupId": "cal", "slot": "2025-01-02", "x": 1, "y": 2},
            {"id": "early", "groupId": "cal", "slot": "2024-01-01", "x": 3, "y": 4},
            {"id": "inrow", "groupId": "row", "x": 2010, "y": 2050},
            {"id": "hidden", "groupId": "folded", "x": 5010, "y": 60}
        ],
        "refs": [{"id": "r1", "aspectRatio": 0}]
    })"_json;
    const json layout = layoutSnapshotJson(input);
    const json &blocks = layout.at("blocks");

    // Flow block: three lanes of 186 after a 12-point margin; the card in "s1", the nested group's tile in "s2".
    const json &flow = blocks.at("flow");
    EXPECT_EQ(flow.at("kind"), "flow");
    // Width 12 + 3 × 186 + 12 = 582; height 43 + 220 + 12 = 275.
    EXPECT_EQ(flow.at("frame"), rect(0, 0, 582, 275));
    ASSERT_EQ(flow.at("lanes").size(), 3u);
    // Lane 0 takes members without a stage, hence the null id; the configured stages follow in
    // their order.
    EXPECT_EQ(flow.at("lanes")[0], (json{{"count", 0}, {"frame", rect(12, 43, 186, 220)}, {"id", nullptr}}));
    EXPECT_EQ(flow.at("lanes")[1], (json{{"count", 1}, {"frame", rect(198, 43, 186, 220)}, {"id", "s1"}}));
    EXPECT_EQ(flow.at("lanes")[2].at("id"), "s2");
    EXPECT_FALSE(flow.contains("calendarRows"));
    EXPECT_EQ(layout.at("groups").at("flow").at("frame"), rect(0, 0, 582, 275));
    // The lane starts at x 198 and insets its cards by 12, giving x 210 and width 186 − 24 = 162.
    // The aspect ratio of 0 is unusable, so the card gets the default height of 146.
    EXPECT_EQ(layout.at("cards").at("f1").at("frame"), rect(210, 71, 162, 146));
    EXPECT_EQ(layout.at("groups").at("nested").at("frame"), rect(396, 71, 162, 146));

    // Calendar week block at y 1000: tray, earlier, seven days, later.
    const json &calendar = blocks.at("cal");
    EXPECT_EQ(calendar.at("kind"), "calendar");
    EXPECT_EQ(calendar.at("frame"), rect(0, 1000, 1176, 576));
    ASSERT_EQ(calendar.at("lanes").size(), 10u);
    EXPECT_EQ(calendar.at("lanes")[0].at("id"), nullptr);
    EXPECT_EQ(calendar.at("lanes")[1], (json{{"count", 1}, {"frame", rect(14, 1480, 184, 32)}, {"id", "earlier"}}));
    // 2025-01-01 is a Wednesday; the week shown starts on the Monday before it.
    EXPECT_EQ(calendar.at("lanes")[2].at("id"), "2024-12-30");
    EXPECT_EQ(calendar.at("lanes")[9].at("id"), "later");
    EXPECT_EQ(calendar.at("calendarRows"), json::array({"row"}));
    // Thursday is day 3: x = 210 + 3 × 136 + 5 = 623, y = 1000 + 84 + 32 = 1116.
    EXPECT_EQ(layout.at("cards").at("c1").at("frame"), rect(623, 1116, 126, 52));
    // Members filed under "earlier" keep their stored place.
    EXPECT_EQ(layout.at("cards").at("early").at("frame").at("x"), 3);
    // Friday 2025-01-03 is day 4; the row's card keeps its offset (10, 50) from the row.
    EXPECT_EQ(layout.at("groups").at("row").at("frame"), rect(759, 1116, 126, 52));
    // The row moved from (2000, 2000) to (759, 1116), so its card goes from (2010, 2050) to (769,
    // 1166).
    EXPECT_EQ(layout.at("cards").at("inrow").at("frame").at("x"), 769);
    EXPECT_EQ(layout.at("cards").at("inrow").at("frame").at("y"), 1166);

    // A collapsed block is reported but draws as a tile: its frame and members stay as the plain layout has them.
    EXPECT_EQ(blocks.at("folded").at("frame"), rect(5000, 0, 210, 275));
    // The block entry above is one lane wide, 12 + 186 + 12 = 210, as there are no stages; the
    // group entry has the tile's 162 × 146.
    EXPECT_EQ(layout.at("groups").at("folded").at("frame"), rect(5000, 0, 162, 146));
    EXPECT_EQ(layout.at("cards").at("hidden").at("frame").at("x"), 5010);
}

// The section is present as an empty object, not left out, so readers can use at("blocks") without
// a check.
TEST_F(BlockLayoutJson, SpaceWithoutBlocksHasAnEmptyBlockSection)
{
    const json layout = layoutSnapshotJson(R"({"groups": [{"id": "g"}], "cards": [{"id": "c", "groupId": "g"}]})"_json);
    EXPECT_EQ(layout.at("blocks"), json::object());
}

} // namespace
} // namespace zelvo
