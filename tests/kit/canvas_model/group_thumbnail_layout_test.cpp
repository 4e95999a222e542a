/*
 * Checks where the members of a thumbnail group land. The tests feed hand-built hosts and items to
 * GroupThumbnailLayout::make and compare columns, cells, frames and insertion indexes with literal
 * numbers. Those numbers share one geometry: a 12 inset at the left, right and bottom, a 43 high
 * header, 80 square cards at a pitch of 84, and 162 by 146 stacks for groups. The last test starts
 * from a whole snapshot instead and lets GroupHierarchy pick the hosts.
 */
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/group_thumbnail_layout.h"

#include "canvas_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

using ArrangedItem = GroupArrangement::Item;
using Cell = GroupThumbnailLayout::Cell;

ArrangedItem cardItem(const QString &id)
{
    return {id, QRectF(0, 0, 162, 146), id, QStringLiteral("image"), std::nullopt, false};
}

// The empty type and the final true set this apart from a card item. The frame is the same for
// both, yet the layout shrinks cards to 80 by 80 and keeps stacks at 162 by 146.
ArrangedItem groupItem(const QString &id)
{
    return {id, QRectF(0, 0, 162, 146), id, QString(), std::nullopt, true};
}

GroupRecord hostAt(double x, double y, double w)
{
    GroupRecord group = test::makeGroup(QStringLiteral("H"));
    group.x = x;
    group.y = y;
    group.w = w;
    group.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
    return group;
}

TEST(GroupThumbnailLayoutTest, ColumnsFollowTheGroupWidth)
{
    struct Row
    {
        double width;
        bool hasSubgroups;
        int columns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Four columns need 4 * 84 - 4 + 24 = 356, so 355 still gives three. At 186 only one column
    // fits, but subgroups raise the minimum to two because a stack spans two columns. Zero,
    // negative and NaN widths fall back to the minimum, and a huge width stops at 10000.
    const Row rows[] = {{186, false, 1}, {355, false, 3}, {356, false, 4}, {186, true, 2}, {0, false, 1},
                        {-500, true, 2}, {nan, false, 1}, {1e300, false, 10000}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(GroupThumbnailLayout::columnCount(row.width, row.hasSubgroups), row.columns);
    }
    EXPECT_EQ(GroupThumbnailLayout::pitch, 84);
}

TEST(GroupThumbnailLayoutTest, AGroupWithoutMembersIsAHeaderHigh)
{
    // The requested width of 50 grows to 104, one 80 card plus both insets; the height of 55 is
    // the header plus the bottom inset.
    const auto layout = GroupThumbnailLayout::make(hostAt(10, 20, 50), {});
    EXPECT_EQ(layout.groupFrame, QRectF(10, 20, 104, 55));
    EXPECT_EQ(layout.contentOrigin, QPointF(22, 63));
    EXPECT_TRUE(layout.order.isEmpty());
    EXPECT_EQ(GroupThumbnailLayout::make(hostAt(10, 20, 500), {}).groupFrame, QRectF(10, 20, 500, 55));
    EXPECT_EQ(GroupThumbnailLayout::make(hostAt(0, 0, std::numeric_limits<double>::quiet_NaN()), {}).groupFrame,
              QRectF(0, 0, 104, 55));
}

TEST(GroupThumbnailLayoutTest, StacksSkipCellsTheyDoNotFit)
{
    // 3 columns: card, card, group, card, card.
    const auto layout = GroupThumbnailLayout::make(
        hostAt(0, 0, 300), {cardItem("a"), cardItem("b"), groupItem("G"), cardItem("c"), cardItem("d")});
    // G needs two columns, so it cannot start at row 0, column 2. It drops to row 1 and fills two
    // rows, and the skipped cell stays empty: c goes beside the stack, not back up, which keeps
    // reading order equal to member order. Three rows make 3 * 84 - 4 = 248.
    ASSERT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.cells.value("a"), (Cell{0, 0}));
    EXPECT_EQ(layout.cells.value("b"), (Cell{0, 1}));
    EXPECT_EQ(layout.cells.value("G"), (Cell{1, 0}));
    EXPECT_EQ(layout.cells.value("c"), (Cell{1, 2}));
    EXPECT_EQ(layout.cells.value("d"), (Cell{2, 2}));
    EXPECT_EQ(layout.order, (QList<QString>{"a", "b", "G", "c", "d"}));
    EXPECT_EQ(layout.cardFrames.value("b"), QRectF(12 + 84, 43, 80, 80));
    EXPECT_EQ(layout.stackFrames.value("G"), QRectF(12, 43 + 84, 162, 146));
    EXPECT_EQ(layout.cardFrames.value("d"), QRectF(12 + 168, 43 + 168, 80, 80));
    EXPECT_EQ(layout.groupFrame, QRectF(0, 0, 300, 248 + 55));
    EXPECT_EQ(layout.frame("G"), QRectF(12, 127, 162, 146));
    EXPECT_EQ(layout.frame("a"), QRectF(12, 43, 80, 80));
    EXPECT_EQ(layout.frame("nobody"), std::nullopt);
}

TEST(GroupThumbnailLayoutTest, ANarrowGroupWithAStackWidens)
{
    const auto layout = GroupThumbnailLayout::make(hostAt(0, 0, 100), {groupItem("G")});
    EXPECT_EQ(layout.columns, 2);
    // Two columns are 2 * 84 - 4 = 164 wide, and the insets bring that to 188.
    EXPECT_EQ(layout.groupFrame.width(), 188);
    EXPECT_EQ(layout.groupFrame.height(), 164 + 55);
}

TEST(GroupThumbnailLayoutTest, InsertionIndexCountsMembersBeforeThePointer)
{
    const auto layout = GroupThumbnailLayout::make(
        hostAt(0, 0, 300), {cardItem("a"), cardItem("b"), groupItem("G"), cardItem("c"), cardItem("d")});
    struct Row
    {
        const char *name;
        QPointF point;
        QString moving;
        int index;
    };
    // Members in earlier rows count whatever the x; in the pointer's row a member counts once x is
    // past its middle. At x 146 in row 1 the stack (middle 93) counts and c (middle 220) does not,
    // so a, b and G give 3. The dragged member is left out of the count, while "x" names no member
    // and leaves out nothing.
    const Row rows[] = {
        {"row 1 left of every middle", {13, 43 + 84 + 10}, "x", 2},
        {"row 1 after the stack", {12 + 84 + 50, 43 + 90}, "x", 3},
        {"row 1 after everything", {400, 43 + 90}, "x", 4},
        {"row 1 after everything, dragging a", {400, 43 + 90}, "a", 3},
        {"row 2 counts the stack only in its top row", {12 + 84, 43 + 170}, "x", 4},
        {"above the grid", {400, 0}, "x", 0},
        {"below the grid", {0, 1000}, "x", 5},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()}, "x", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layout.insertionIndex(row.point, row.moving), row.index);
    }
}

TEST(GroupThumbnailLayoutTest, LayoutsOfASnapshotArrangeTheHostsMembers)
{
    CanvasSnapshot snapshot;
    GroupRecord host = hostAt(100, 100, 356);
    host.arrangementRule = GroupRecord::ArrangementRule::Name;
    GroupRecord stacked = test::makeGroup(QStringLiteral("S"), QStringLiteral("H"));
    stacked.name = QStringLiteral("stack");
    GroupRecord plain = test::makeGroup(QStringLiteral("P"));
    snapshot.groups = {plain, host, stacked};
    snapshot.cards = {test::makeCard("c10", "H"), test::makeCard("c2", "H"), test::makeCard("s1", "S"),
                      test::makeCard("p1", "P")};
    snapshot.refsById.insert("ref-c10", test::makeRef("ref-c10", "/f/file10.png"));
    snapshot.refsById.insert("ref-c2", test::makeRef("ref-c2", "/f/file2.png"));

    const QSet<QString> hosts = GroupHierarchy::thumbnailHostIds(snapshot.groups);
    ASSERT_EQ(hosts, QSet<QString>{"H"});
    const auto layouts = GroupThumbnailLayout::layouts(snapshot, hosts);
    ASSERT_EQ(layouts.size(), 1);
    const GroupThumbnailLayout &layout = layouts.value("H");
    // Names sort by number, so file2 comes before file10, and the stack takes columns 0 and 1
    // ahead of both. The card s1 belongs to S and is not a member of H.
    EXPECT_EQ(layout.order, (QList<QString>{"S", "c2", "c10"}));
    EXPECT_EQ(layout.cells.value("c2"), (Cell{0, 2}));
    EXPECT_EQ(layout.cells.value("c10"), (Cell{0, 3}));
    EXPECT_EQ(layout.contentOrigin, QPointF(112, 143));
    EXPECT_TRUE(GroupThumbnailLayout::layouts(snapshot, {}).isEmpty());
}

} // namespace
} // namespace zelvo
