/*
 * Checks the functions that sort, place and size the items of a group, using plain values and no
 * window or scene. The first tests build items by hand and follow them from sorting to placement;
 * the next ones cover the frame of the group itself and how its handles resize it. The last test
 * works from the other end and derives such items from stored groups, cards and file references.
 * No state is shared between tests, and table rows are labelled through SCOPED_TRACE so that a
 * failure names its row.
 */
#include "kit/canvas_model/group_arrangement.h"

#include "canvas_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

using ArrangedItem = GroupArrangement::Item;
using GroupArrangement::ResizeHandle;
using Rule = GroupRecord::ArrangementRule;

ArrangedItem arrangedCard(const QString &id, QRectF frame, const QString &name = {}, const QString &type = {},
          std::optional<double> modified = std::nullopt)
{
    return {id, frame, name.isEmpty() ? id : name, type, modified, false};
}

ArrangedItem group(const QString &id, const QString &name, std::optional<double> modified = std::nullopt)
{
    return {id, QRectF(0, 0, 162, 146), name, QString(), modified, true};
}

QStringList arrangedIds(const QList<ArrangedItem> &items)
{
    QStringList ids;
    for (const ArrangedItem &item : items)
        ids.append(item.id);
    return ids;
}

// Each row lists its items in an order other than the expected one, so returning the input
// unchanged would fail. Type and modified fall back to the name, and equal names go by id.
TEST(GroupArrangementTest, OrdersByEachRule)
{
    struct Row
    {
        const char *name;
        Rule rule;
        QList<ArrangedItem> items;
        QStringList expected;
    };
    const QRectF f(0, 0, 162, 146);
    // In the row with nearly equal times, doubles near 1.7 billion lie about 2.4e-7 apart, so the
    // two literals round to neighbouring but distinct values. Cutting them to milliseconds would
    // make them equal, and the name fallback would then put 1 first.
    const Row rows[] = {
        {"compact keeps one row in x order", Rule::Compact,
         {arrangedCard("b", {300, 10, 162, 146}), arrangedCard("a", {100, 10, 162, 146}), arrangedCard("c", {0, 200, 162, 146})},
         {"a", "b", "c"}},
        {"compact orders cards at one place by id", Rule::Compact, {arrangedCard("z", f), arrangedCard("m", f), arrangedCard("a", f)},
         {"a", "m", "z"}},
        {"compact mixes groups and cards", Rule::Compact, {arrangedCard("c", {0, 100, 1, 1}), group("g", "G")}, {"g", "c"}},
        {"name puts a group Zeta before a card alpha", Rule::Name, {arrangedCard("1", f, "alpha"), group("2", "Zeta")},
         {"2", "1"}},
        {"name compares digit runs by value", Rule::Name, {arrangedCard("1", f, "file10"), arrangedCard("2", f, "file2")}, {"2", "1"}},
        {"name ignores letter case", Rule::Name, {arrangedCard("1", f, "beta"), arrangedCard("2", f, "Alpha")}, {"2", "1"}},
        {"equal names order by id", Rule::Name, {arrangedCard("y", f, "same"), arrangedCard("x", f, "same")}, {"x", "y"}},
        {"type orders archive, doc, image", Rule::Type,
         {arrangedCard("i", f, "a", "image"), arrangedCard("d", f, "b", "doc"), arrangedCard("a", f, "c", "archive")}, {"a", "d", "i"}},
        {"equal types fall back to name", Rule::Type, {arrangedCard("1", f, "b", "doc"), arrangedCard("2", f, "a", "doc")},
         {"2", "1"}},
        {"modified puts newest first", Rule::Modified, {arrangedCard("old", f, "a", {}, 100), arrangedCard("new", f, "b", {}, 200)},
         {"new", "old"}},
        {"a time beats no time", Rule::Modified, {arrangedCard("none", f, "a"), arrangedCard("timed", f, "b", {}, 1)},
         {"timed", "none"}},
        {"two without times fall back to name", Rule::Modified, {arrangedCard("1", f, "b"), arrangedCard("2", f, "a")}, {"2", "1"}},
        {"equal times fall back to name", Rule::Modified, {arrangedCard("1", f, "b", {}, 5), arrangedCard("2", f, "a", {}, 5)},
         {"2", "1"}},
        {"times closer than a millisecond still order", Rule::Modified,
         {arrangedCard("1", f, "a", {}, 1700000000.0000001), arrangedCard("2", f, "b", {}, 1700000000.0000002)}, {"2", "1"}},
        {"groups first under modified", Rule::Modified, {arrangedCard("c", f, "a", {}, 9), group("g", "z")}, {"g", "c"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(arrangedIds(GroupArrangement::ordered(row.items, row.rule)), row.expected);
    }
}

// The gap between columns is 20: two need 162 + 20 + 162 = 344, so 343 still gives one, and four
// need 4 * 162 + 3 * 20 = 708. Negative and NaN widths fall back to one column, and an infinite
// width is capped by the five items.
TEST(GroupArrangementTest, LayoutColumnsFollowTheWidth)
{
    struct Row
    {
        double width;
        int columns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {{162, 1}, {343, 1}, {344, 2}, {708, 4}, {-50, 1}, {nan, 1},
                        {std::numeric_limits<double>::infinity(), 5}};
    QList<ArrangedItem> items;
    for (int i = 0; i < 5; ++i)
        items.append(arrangedCard(QString::number(i), QRectF(0, i, 162, 146)));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        const QList<ArrangedItem> laid = GroupArrangement::layout(items, Rule::Compact, row.width);
        double maxX = 0;
        for (const ArrangedItem &item : laid) {
            ASSERT_TRUE(std::isfinite(item.frame.x()) && std::isfinite(item.frame.y()));
            maxX = std::max(maxX, item.frame.x());
        }
        // Columns start every 162 + 20 = 182, so the rightmost left edge gives the count: at width
        // 708 it is 546, and 546 / 182 + 1 = 4.
        EXPECT_EQ(int(maxX / 182) + 1, row.columns);
        EXPECT_EQ(laid.first().frame, QRectF(0, 0, 162, 146));
    }
    EXPECT_TRUE(GroupArrangement::layout({}, Rule::Name, 500).isEmpty());
}

// The incoming positions are ignored and just the sizes count. At width 250, b ends at 120 + 100 =
// 220 and fits, while c has to wrap. A new row starts 20 below the tallest item of the last one,
// so c lies at 80 + 20 = 100 and d at 100 + 10 + 20 = 130.
TEST(GroupArrangementTest, RowMajorLayoutWrapsInGivenOrder)
{
    const QList<ArrangedItem> items{arrangedCard("a", {9, 9, 100, 50}), arrangedCard("b", {0, 0, 100, 80}), arrangedCard("c", {0, 0, 300, 10}),
                            arrangedCard("d", {0, 0, 500, 10})};
    const QList<ArrangedItem> laid = GroupArrangement::rowMajorLayout(items, 250);
    EXPECT_EQ(laid[0].frame, QRectF(0, 0, 100, 50));
    EXPECT_EQ(laid[1].frame, QRectF(120, 0, 100, 80));
    EXPECT_EQ(laid[2].frame, QRectF(0, 100, 300, 10)); // alone wider than the width, still placed
    EXPECT_EQ(laid[3].frame, QRectF(0, 130, 500, 10));
    EXPECT_TRUE(GroupArrangement::rowMajorLayout({}, 100).isEmpty());
}

TEST(GroupArrangementTest, GroupFrameKeepsOriginAndManualSize)
{
    GroupRecord g = test::makeGroup(QStringLiteral("g"));
    g.x = 100;
    g.y = 100;
    const QRectF content(112, 143, 162, 146);
    EXPECT_EQ(GroupArrangement::frame(content, g), content);
    // With one manual size set, the frame reaches out to the stored origin 100, 100, which was
    // ignored before. The height has no manual value and runs to the bottom of the content: 143 +
    // 146 - 100 = 189.
    g.manualWidth = 400;
    EXPECT_EQ(GroupArrangement::frame(content, g), QRectF(100, 100, 400, 189));
    g.manualWidth.reset();
    // This content starts above and left of the stored origin, so its own corner wins. The manual
    // height applies because it exceeds the content's 10.
    g.manualHeight = 100;
    EXPECT_EQ(GroupArrangement::frame(QRectF(50, 60, 10, 10), g), QRectF(50, 60, 10, 100));
}

// The edge opposite the dragged one stays put while the minimum of 162 by 146 is applied: Left by
// +500 ends at 300 - 162 = 138, Top by +400 at 300 - 146 = 154. A side handle ignores the other
// axis of the delta. Content can still push out the edge that was not dragged: in the second row
// it spans 12 to 340, so the right edge moves from 300 to 340.
TEST(GroupArrangementTest, ResizeKeepsTheMinimumAndGrowsToTheContent)
{
    struct Row
    {
        const char *name;
        ResizeHandle handle;
        QPointF delta;
        std::optional<QRectF> content;
        QRectF expected;
    };
    const QRectF frame(0, 0, 300, 300);
    const Row rows[] = {
        {"left by +500 stops at the minimum width", ResizeHandle::Left, {500, 99}, std::nullopt, {138, 0, 162, 300}},
        {"left with content", ResizeHandle::Left, {500, 0}, QRectF(12, 40, 328, 10), {12, 0, 328, 300}},
        {"bottom right grows", ResizeHandle::BottomRight, {50, 60}, std::nullopt, {0, 0, 350, 360}},
        {"top shrinks to the minimum height", ResizeHandle::Top, {77, 400}, std::nullopt, {0, 154, 300, 146}},
        {"top left moves both", ResizeHandle::TopLeft, {-10, -20}, std::nullopt, {-10, -20, 310, 320}},
        {"right below the minimum", ResizeHandle::Right, {-1000, 0}, std::nullopt, {0, 0, 162, 300}},
        {"bottom left", ResizeHandle::BottomLeft, {10, -1000}, std::nullopt, {10, 0, 290, 146}},
        {"top right with content above", ResizeHandle::TopRight, {0, 0}, QRectF(50, -30, 10, 10), {0, -30, 300, 330}},
        {"bottom", ResizeHandle::Bottom, {30, 5}, std::nullopt, {0, 0, 300, 305}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GroupArrangement::resized(frame, row.handle, row.delta, row.content), row.expected);
    }
}

// Raw values run clockwise from 0 at the top left corner to 7 at the left side, so -1 and 8 are
// the nearest values outside the range. Reordering the handles would break both the numbers and
// the anchors.
TEST(GroupArrangementTest, HandlesHaveRawValuesAndAnchors)
{
    EXPECT_EQ(GroupArrangement::resizeHandleFromRawValue(8), std::nullopt);
    EXPECT_EQ(GroupArrangement::resizeHandleFromRawValue(-1), std::nullopt);
    EXPECT_EQ(GroupArrangement::resizeHandleFromRawValue(4), ResizeHandle::BottomRight);
    ASSERT_EQ(GroupArrangement::allResizeHandles().size(), 8);
    const QRectF r(10, 20, 100, 50);
    const QList<QPointF> anchors{{10, 20}, {60, 20}, {110, 20}, {110, 45}, {110, 70}, {60, 70}, {10, 70}, {10, 45}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(int(GroupArrangement::allResizeHandles()[i]), i);
        EXPECT_EQ(GroupArrangement::point(GroupArrangement::allResizeHandles()[i], r), anchors[i]);
    }
}

// The card in C is not listed for P, but its time reaches the item for C: the stored 7'000'000'000
// is divided by a billion and gives 7.0.
TEST(GroupArrangementTest, MembersAreOwnCardsThenVisibleChildren)
{
    using test::makeCard;
    using test::makeGroup;
    GroupRecord parent = makeGroup(QStringLiteral("P"));
    GroupRecord child = makeGroup(QStringLiteral("C"), QStringLiteral("P"));
    child.x = 5;
    child.y = 6;
    child.collapsed = true;
    GroupRecord trashedOnly = makeGroup(QStringLiteral("T"), QStringLiteral("P"));
    GroupRecord emptyChild = makeGroup(QStringLiteral("E"), QStringLiteral("P"));
    const QList<GroupRecord> groups{child, parent, trashedOnly, emptyChild};
    const QList<CardRecord> cards{
        makeCard(QStringLiteral("c2"), QStringLiteral("P"), 10, 20),
        makeCard(QStringLiteral("inChild"), QStringLiteral("C")),
        makeCard(QStringLiteral("trashed"), QStringLiteral("P")),
        makeCard(QStringLiteral("unknownRef"), QStringLiteral("P"), 1, 2),
        makeCard(QStringLiteral("trashedInT"), QStringLiteral("T")),
        makeCard(QStringLiteral("loose")),
    };
    QHash<QString, FileRefRecord> refs;
    refs.insert("ref-c2", test::makeRef("ref-c2", "/home/u/Pictures/photo 2.png", FileType::Image, 3'500'000'000, 1.0));
    refs.insert("ref-inChild", test::makeRef("ref-inChild", "/a/b/", FileType::Doc, 7'000'000'000));
    FileRefRecord trashed = test::makeRef("ref-trashed", "/x/t.txt");
    trashed.status = FileRefRecord::Status::Trashed;
    refs.insert("ref-trashed", trashed);
    trashed.id = "ref-trashedInT";
    refs.insert("ref-trashedInT", trashed);

    const QList<ArrangedItem> items = GroupArrangement::members(QStringLiteral("P"), groups, cards, refs);
    // T has members of which none is left, so it is not visible; the empty child stays.
    ASSERT_EQ(arrangedIds(items), (QStringList{"c2", "unknownRef", "C", "E"}));
    // A trashed reference removes its card, while a missing one keeps it with the id as name, no
    // type and no time. The collapsed C measures 162 by 146, whereas the open E has its full 400
    // by 300.
    EXPECT_EQ(items[0], (ArrangedItem{"c2", QRectF(10, 20, 162, 192), "photo 2.png", "image", 3.5, false}));
    EXPECT_EQ(items[1], (ArrangedItem{"unknownRef", QRectF(1, 2, 162, 146), "unknownRef", "", std::nullopt, false}));
    EXPECT_EQ(items[2], (ArrangedItem{"C", QRectF(5, 6, 162, 146), "C", "", 7.0, true}));
    EXPECT_EQ(items[3], (ArrangedItem{"E", QRectF(0, 0, 400, 300), "E", "", std::nullopt, true}));
    EXPECT_TRUE(GroupArrangement::members(QStringLiteral("nobody"), groups, cards, refs).isEmpty());
}

} // namespace
} // namespace zelvo
