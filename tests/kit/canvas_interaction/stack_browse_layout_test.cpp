/*
 * Checks the logic of a panel that shows the contents of a stacked group as tiles, apart from any
 * widget. Sizes build on one another: the width gives the columns, columns and item count give the
 * height, and the panel frame calls back for that height because a narrower panel holds fewer
 * columns. Hit testing and the visible range turn the same grid geometry back into item indices.
 * The remaining suites cover the rules around the panel: where a drop goes, which levels can be
 * entered, which groups draw as stacks and how clicks change the selection.
 */
#include "kit/canvas_interaction/stack_browse_layout.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Tiles are 96 high with gaps of 4 and a padding of 12 at both ends, so r rows need 96r + 4(r - 1)
// + 24. Six items in five columns make two rows: 192 + 4 + 24 = 220. The preferred height adds 80
// and stops at 480. A negative count is treated like zero.
TEST(StackBrowseLayout, GridAndPreferredHeights)
{
    struct Case
    {
        int items;
        int columns;
        double grid;
        double preferred;
    };
    const Case cases[] = {
        {0, 5, 24, 104},  // an empty group asks for header, footer and paddings
        {-3, 5, 24, 104},
        {1, 5, 120, 200},
        {5, 5, 120, 200},
        {6, 5, 220, 300}, // two rows
        {30, 5, 620, 480}, // 620 + 80 capped
        {7, 1, 7 * 96 + 6 * 4 + 24, 480},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StackBrowseLayout::gridHeight(c.items, c.columns), c.grid) << c.items << " in " << c.columns;
        EXPECT_EQ(StackBrowseLayout::preferredHeight(c.items, c.columns), c.preferred) << c.items;
    }
}

TEST(StackBrowseLayout, ColumnsForWidths)
{
    // (w − 24 + 4) / 100, at least one.
    const std::pair<double, int> cases[] = {{560, 5}, {520, 5}, {519.9, 4}, {320, 3}, {120, 1}, {96, 1}, {0, 1},
                                            {-50, 1}};
    // The added 4 makes up for the gap that the last column does not need: 520 gives exactly 500 /
    // 100 = 5, while 519.9 falls to 4.
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(StackBrowseLayout::columns(width), columns) << width;
}

// Tiles repeat every 100 points from 12 on, and their far edges are exclusive. 108 is 96 past the
// padding and already in the gap; the fifth tile spans 412 to 508, so 508 misses it too. (112,
// 112) is column 1 of row 1, 1 * 5 + 1 = 6, the last index of seven items.
TEST(StackBrowseLayout, TileUnderPoint)
{
    struct Case
    {
        QPointF point;
        std::optional<int> index;
    };
    const Case cases[] = {
        {{12, 12}, 0},
        {{108, 50}, std::nullopt},  // the gap between the first two tiles
        {{112, 112}, 6},
        {{212, 112}, std::nullopt}, // row 1 holds only two items
        {{10, 50}, std::nullopt},   // the padding
        {{107.5, 107.5}, 0},        // just inside the far corner
        {{508, 12}, std::nullopt},  // past the fifth column
        {{50, 109}, std::nullopt},  // the gap between rows
    };
    for (const Case &c : cases)
        EXPECT_EQ(StackBrowseLayout::index(c.point, 5, 7), c.index) << c.point.x() << "," << c.point.y();
    // Without columns or without items there is no tile, even at a point that would otherwise hit
    // the first one.
    EXPECT_EQ(StackBrowseLayout::index({12, 12}, 0, 7), std::nullopt);
    EXPECT_EQ(StackBrowseLayout::index({12, 12}, 5, 0), std::nullopt);
}

// Ranges are half open. For y from 1000 to 1250 the rows touched are (1000 - 12) / 100 = 9 to
// (1250 - 12) / 100 = 12, rounded down. One more on either side gives rows 8 to 13, hence indices
// from 8 * 5 = 40 up to 14 * 5 = 70.
TEST(StackBrowseLayout, VisibleRangeKeepsOneRowAboveAndBelow)
{
    using Range = StackBrowseLayout::IndexRange;
    struct Case
    {
        QRectF visible;
        int columns;
        int count;
        Range range;
    };
    const Case cases[] = {
        {{0, 0, 500, 250}, 5, 100, {0, 20}},     // rows 0 to 3
        {{0, 1000, 500, 250}, 5, 100, {40, 70}}, // rows 8 to 13
        {{0, 0, 500, 250}, 5, 0, {0, 0}},
        {{0, 0, 500, 250}, 0, 100, {0, 0}},
        {{0, 0, 500, 250}, 5, 7, {0, 7}},        // capped at the count
        {{0, 9000, 500, 250}, 5, 100, {100, 100}}, // scrolled past the end
    };
    // Past the end both bounds clamp to the count, which gives an empty range and not one that
    // runs backwards.
    for (const Case &c : cases)
        EXPECT_EQ(StackBrowseLayout::visibleRange(c.visible, c.columns, c.count), c.range)
            << c.visible.y() << " " << c.count;
}

// The panel wants a width of 560, stands 12 beside the anchor, lines up with its top and keeps 14
// from the bounds. In the first case it starts at 300 + 12 = 312 and ends at 872, within the limit
// 1000 - 14 = 986. In the second the right side would end at 1472, so it goes left to 700 - 12 -
// 560 = 128.
TEST(StackBrowseLayout, PanelFrames)
{
    // A constant height keeps these cases about position alone.
    const auto tall = [](double) { return 480.0; };
    struct Case
    {
        const char *what;
        QRectF anchor;
        QRectF bounds;
        double topInset;
        double leftInset;
        QList<QRectF> obstacles;
        QRectF frame;
    };
    // In the tie 224 points are free on either side, 562 to 786 and 14 to 238; the right is taken
    // and the panel slides back to 786 - 560 = 226. Lifting follows the same pattern: 800 - 14 -
    // 480 = 306. An obstacle matters only where it shares rows with the panel, and rows 100 to 580
    // miss one that starts at 600.
    const Case cases[] = {
        {"right of the group", {100, 100, 200, 150}, {0, 0, 1000, 800}, 0, 0, {}, {312, 100, 560, 480}},
        {"left when the right does not fit", {700, 100, 200, 150}, {0, 0, 1000, 800}, 0, 0, {},
         {128, 100, 560, 480}},
        {"neither side: right on a tie, pulled back over the group", {250, 100, 300, 100}, {0, 0, 800, 800}, 0, 0,
         {}, {226, 100, 560, 480}},
        {"lifted to keep the bottom margin", {100, 500, 200, 150}, {0, 0, 1000, 800}, 0, 0, {},
         {312, 306, 560, 480}},
        {"never above the top inset", {100, -50, 200, 150}, {0, 0, 1000, 800}, 60, 0, {}, {312, 60, 560, 480}},
        {"an obstacle on the right lowers the right limit", {100, 100, 200, 150}, {0, 0, 1000, 800}, 0, 0,
         {{800, 0, 180, 800}}, {226, 100, 560, 480}}, // right limit 786: neither side fits, pulled back
        {"an obstacle off the panel's rows changes nothing", {100, 100, 200, 150}, {0, 0, 1000, 800}, 0, 0,
         {{320, 600, 100, 100}}, {312, 100, 560, 480}},
    };
    for (const Case &c : cases) {
        const QRectF got = StackBrowseLayout::frame(c.anchor, c.bounds, c.topInset, c.leftInset, c.obstacles, tall);
        EXPECT_EQ(got, c.frame) << c.what;
    }
}

TEST(StackBrowseLayout, PanelFrameEdges)
{
    // A view 28 tall has no room: height 0, never negative.
    const QRectF flat = StackBrowseLayout::frame({10, 0, 50, 20}, {0, 0, 1000, 28}, 0, 0, {},
                                                 [](double) { return 480.0; });
    // The margins of 14 above and below use up all 28 points.
    EXPECT_EQ(flat.height(), 0);
    // No width at all: pinned to the left limit with width 0.
    const QRectF thin = StackBrowseLayout::frame({0, 0, 10, 10}, {0, 0, 20, 800}, 0, 0, {},
                                                 [](double) { return 104.0; });
    EXPECT_EQ(thin.width(), 0);
    // The right limit, 20 - 14 = 6, lies left of the left limit at 14, and the left one wins.
    EXPECT_EQ(thin.x(), 14);
    // A left obstacle leaves 472 between the limits: the second pass asks the height again at that width (four
    // columns make 14 items one row taller) and keeps the result.
    QList<double> asked;
    // The limits are 200 + 14 = 214 and 700 - 14 = 686. At 560 wide, 14 items fill three rows of
    // five and ask for 400; at 472 there are four rows of four, which ask for 500 and are capped
    // at 480.
    const QRectF narrowed = StackBrowseLayout::frame({250, 100, 300, 100}, {0, 0, 700, 800}, 0, 0,
                                                     {{0, 0, 200, 800}}, [&](double w) {
                                                         asked.append(w);
                                                         return StackBrowseLayout::preferredHeight(
                                                             14, StackBrowseLayout::columns(w));
                                                     });
    // The height has to belong to the final width, or the panel would be sized for five columns
    // while it shows four.
    EXPECT_EQ(asked, (QList<double>{560, 472}));
    EXPECT_EQ(narrowed, QRectF(214, 100, 472, 480));
}

// The defaults describe an open plain group at the top level, so a call states only what sets its
// group apart.
GroupRecord browseGroup(const char *id, std::optional<QString> parent = std::nullopt,
                        GroupRecord::Kind kind = GroupRecord::Kind::Plain, bool collapsed = false)
{
    GroupRecord g;
    g.id = QString::fromLatin1(id);
    g.parentId = std::move(parent);
    g.kind = kind;
    g.collapsed = collapsed;
    return g;
}

// An empty hit stands for the canvas itself and is accepted. A group missing from the list, a Flow
// or Calendar group and a child of a Calendar are refused. The source gives sameGroup whether or
// not copy is set, and the other groups follow the copy flag.
TEST(StackBrowseDropDecision, Table)
{
    using D = StackBrowseDropDecision;
    const QList<GroupRecord> groups = {
        browseGroup("source"),
        browseGroup("other"),
        browseGroup("flow", std::nullopt, GroupRecord::Kind::Flow),
        browseGroup("calendar", std::nullopt, GroupRecord::Kind::Calendar),
        browseGroup("day", QStringLiteral("calendar")),
        browseGroup("nested", QStringLiteral("other")),
        browseGroup("orphan", QStringLiteral("gone")),
    };
    struct Case
    {
        std::optional<QString> hit;
        bool copy;
        D decision;
    };
    const Case cases[] = {
        {std::nullopt, false, D::move(std::nullopt)},
        {std::nullopt, true, D::copy(std::nullopt)},
        {QStringLiteral("missing"), false, D::rejected()},
        {QStringLiteral("flow"), false, D::rejected()},
        {QStringLiteral("calendar"), true, D::rejected()},
        {QStringLiteral("day"), false, D::rejected()},
        {QStringLiteral("source"), false, D::sameGroup()},
        {QStringLiteral("source"), true, D::sameGroup()},
        {QStringLiteral("other"), false, D::move(QStringLiteral("other"))},
        {QStringLiteral("nested"), true, D::copy(QStringLiteral("nested"))},
        {QStringLiteral("orphan"), false, D::move(QStringLiteral("orphan"))}, // an unknown parent does not reject
    };
    for (const Case &c : cases)
        EXPECT_EQ(D::resolve(QStringLiteral("source"), c.hit, groups, c.copy), c.decision)
            << c.hit.value_or(QStringLiteral("<canvas>")).toStdString() << " copy " << c.copy;
}

// The path lists ids from the opened root to the level shown. Entering appends a direct child of
// the last id, going back removes the last id but keeps the root, and trim cuts at the first entry
// that is gone or no longer a child of the one before it. The session is handed the groups call by
// call, so trim has to run after they change.
TEST(StackBrowseSession, EnterBackAndTrim)
{
    QList<GroupRecord> groups = {browseGroup("root", std::nullopt, GroupRecord::Kind::Plain, true),
                                 browseGroup("child", QStringLiteral("root")),
                                 browseGroup("grandchild", QStringLiteral("child")),
                                 browseGroup("elsewhere")};
    StackBrowseSession session = StackBrowseSession::opening(QStringLiteral("root"));
    EXPECT_FALSE(session.back()); // at the root
    EXPECT_FALSE(session.enter(QStringLiteral("grandchild"), groups)); // not a direct child of the level shown
    EXPECT_FALSE(session.enter(QStringLiteral("missing"), groups));
    EXPECT_TRUE(session.enter(QStringLiteral("child"), groups));
    EXPECT_TRUE(session.enter(QStringLiteral("grandchild"), groups));
    EXPECT_EQ(session.currentGroupId(), QStringLiteral("grandchild"));
    EXPECT_EQ(session.parentGroupId(), QStringLiteral("child"));

    // The child moves elsewhere: the path ends at the root.
    groups[1].parentId = QStringLiteral("elsewhere");
    // Trimmed as a copy, because the full path is needed again for the second case.
    StackBrowseSession moved = session;
    // The grandchild still names child as its parent, yet it goes too, since the path is cut from
    // the break onwards.
    moved.trim(groups);
    EXPECT_EQ(moved.path, QStringList{QStringLiteral("root")});
    // The grandchild goes: the path ends at the child.
    groups[1].parentId = QStringLiteral("root");
    groups.removeAt(2);
    session.trim(groups);
    EXPECT_EQ(session.path, (QStringList{QStringLiteral("root"), QStringLiteral("child")}));
    EXPECT_TRUE(session.back());
    EXPECT_FALSE(session.back());
}

// Being collapsed makes a stack of a plain group that is not a calendar row. A group whose parent
// is shown as thumbnails is a stack even when it is open, and an unknown id is none.
TEST(StackBrowse, IsRenderedAsStack)
{
    GroupRecord row = browseGroup("row", std::nullopt, GroupRecord::Kind::Plain, true);
    row.isCalendarRow = true;
    GroupRecord grid = browseGroup("grid");
    grid.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
    const QList<GroupRecord> groups = {browseGroup("collapsed", std::nullopt, GroupRecord::Kind::Plain, true),
                                       browseGroup("open"),
                                       browseGroup("block", std::nullopt, GroupRecord::Kind::Flow, true),
                                       row,
                                       grid,
                                       browseGroup("tile", QStringLiteral("grid")),
                                       browseGroup("inner", QStringLiteral("open"))};
    const std::pair<const char *, bool> cases[] = {{"collapsed", true}, {"open", false}, {"block", false},
                                                   {"row", false},      {"tile", true},  {"inner", false},
                                                   {"missing", false}};
    for (const auto &[id, stack] : cases)
        EXPECT_EQ(isRenderedAsStack(QString::fromLatin1(id), groups, {}), stack) << id;
    // An id in the third argument overrides the collapsed state.
    EXPECT_FALSE(isRenderedAsStack(QStringLiteral("collapsed"), groups, {QStringLiteral("collapsed")}));
}

TEST(StackBrowseSelection, ClicksWithModifiers)
{
    const QStringList order = {"a", "b", "c", "d", "e"};
    struct Case
    {
        const char *what;
        QString item;
        bool toggle;
        bool extend;
        QSet<QString> selection;
        std::optional<QString> anchor;
        QSet<QString> expected;
        std::optional<QString> expectedAnchor;
    };
    // Extending from a usable anchor adds the span in list order, in either direction: from c back
    // to a gives a, b and c, while e stays selected. An anchor that is empty or not in the list
    // has no span, so only the clicked item is added and becomes the anchor. Toggle outranks
    // extend, so d joins a without b and c. Toggling an item off still moves the anchor to it.
    const Case cases[] = {
        {"plain click selects alone, outside cards dropped", "c", false, false, {"a", "outside"}, "a", {"c"}, "c"},
        {"ctrl toggles on", "c", true, false, {"a"}, "a", {"a", "c"}, "c"},
        {"ctrl toggles off", "a", true, false, {"a", "b"}, "b", {"b"}, "a"},
        {"ctrl with shift acts as ctrl", "d", true, true, {"a"}, "a", {"a", "d"}, "d"},
        {"shift extends from the anchor and keeps it", "d", false, true, {"b", "outside"}, "b", {"b", "c", "d"}, "b"},
        {"shift backwards only adds", "a", false, true, {"c", "e"}, "c", {"a", "b", "c", "e"}, "c"},
        {"shift without an anchor adds and anchors", "d", false, true, {"a"}, std::nullopt, {"a", "d"}, "d"},
        {"shift with a stale anchor adds and anchors", "d", false, true, {"a"}, "gone", {"a", "d"}, "d"},
    };
    for (const Case &c : cases) {
        const auto result = StackBrowseSelection::activate(c.item, c.toggle, c.extend, c.selection, order, c.anchor);
        EXPECT_EQ(result.selection, c.expected) << c.what;
        EXPECT_EQ(result.anchor, c.expectedAnchor) << c.what;
    }
}

} // namespace
} // namespace zelvo
