/*
 * Checks the geometry that CalendarBlockLayout computes from an origin, a week or month
 * configuration and a list of members. The result has one frame and one count per lane, ordered as
 * tray, "earlier" strip, days, "later" strip, plus the frames of the members it places. The left
 * column (tray and strips) and the day grid are measured separately, and the taller one sets the
 * block's height. The last tests use the same lanes and slots to find the lane under a point and
 * to list the members of a focused slot.
 */
#include "kit/canvas_model/calendar_block_layout.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/database/calendar_block_configuration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelvo {
namespace {

using FlowBlockLayout::Item;
using FlowBlockLayout::Result;
using Mode = CalendarBlockConfiguration::Mode;

// The anchor may be any day of the wanted week or month, but must be a valid date, as the parsed
// optional is dereferenced unchecked.
CalendarBlockConfiguration view(Mode mode, const char *anchor, std::optional<QString> focus = std::nullopt)
{
    CalendarBlockConfiguration config(mode, *CalendarDay::fromRawValue(QString::fromLatin1(anchor)));
    config.focusedSlot = std::move(focus);
    return config;
}

// Members left at the default order 0 tie with each other, so their ids decide the sequence.
Item member(const QString &id, std::optional<QString> slot, qint64 order = 0, bool isGroup = false)
{
    return {id, isGroup, std::move(slot), order, QSizeF(162, 146)};
}

// Week of 2024-12-30 … 2025-01-05; stages earlier, 7 days, later: lanes tray, earlier, days 2 … 8, later 9.
const CalendarBlockConfiguration week = view(Mode::Week, "2025-01-01");
// January 2025: 2024-12-30 … 2025-02-02, 5 rows.
const CalendarBlockConfiguration january = view(Mode::Month, "2025-01-15");

TEST(CalendarBlockLayout, EmptyWeekView)
{
    const Result result = CalendarBlockLayout::layout(QPointF(10, 20), week, {});
    // Height 576 = 50 above the grid + 34 weekday band + 460 day panel + 32 below.
    EXPECT_EQ(result.frame, QRectF(10, 20, 1176, 576));
    ASSERT_EQ(result.laneFrames.size(), 10);
    // Relative to the origin (10, 20) the tray starts at (14, 50). Its height is what the two
    // 32-point strips leave of the column: 494 − 64 = 430.
    EXPECT_EQ(result.laneFrames[0], QRectF(24, 70, 184, 430));
    EXPECT_EQ(result.laneFrames[1], QRectF(24, 500, 184, 32));
    // Day panels start 210 right of the origin and 84 below it. Seven of 136 end at 210 + 952 =
    // 1162, which leaves a 14-point margin in the block's 1176.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(result.laneFrames[2 + k], QRectF(220 + 136 * k, 104, 136, 460)) << k;
    EXPECT_EQ(result.laneFrames[9], QRectF(24, 532, 184, 32));
    EXPECT_EQ(result.laneCounts, QList<int>(10, 0));
    EXPECT_TRUE(result.positions.isEmpty());
}

TEST(CalendarBlockLayout, LaneCountsFollowTheViewsDays)
{
    struct Case
    {
        Mode mode;
        const char *anchor;
        qsizetype lanes;
        double height;
    };
    // Rows are whole weeks from Monday to Sunday. February 2021 starts on a Monday and fills
    // exactly 4; September 2024 starts on a Sunday and ends on a Monday, so it needs 6. The 3
    // extra lanes are the tray and the two strips.
    const Case cases[] = {
        {Mode::Month, "2021-02-10", 28 + 3, 4 * 112 + 34 + 82},  // February 2021: 4 rows
        {Mode::Month, "2025-01-15", 35 + 3, 5 * 112 + 34 + 82},  // 5 rows: block 676 high
        {Mode::Month, "2024-09-30", 42 + 3, 6 * 112 + 34 + 82},  // September 2024: 6 rows
        {Mode::Week, "2024-09-01", 7 + 3, 576},
    };
    for (const Case &c : cases) {
        const Result result = CalendarBlockLayout::layout(QPointF(0, 0), view(c.mode, c.anchor), {});
        EXPECT_EQ(result.laneFrames.size(), c.lanes) << c.anchor;
        EXPECT_EQ(result.laneCounts.size(), c.lanes) << c.anchor;
        EXPECT_EQ(result.frame, QRectF(0, 0, 1176, c.height)) << c.anchor;
    }
}

TEST(CalendarBlockLayout, TwentyUnscheduledMembersStretchTheLeftColumn)
{
    QList<Item> items;
    for (int i = 0; i < 20; ++i)
        items.append(member(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, i));
    const Result result = CalendarBlockLayout::layout(QPointF(0, 0), week, items);
    // G = max(494, 32 × 20 + 166) = 806.
    EXPECT_EQ(result.frame, QRectF(0, 0, 1176, 806 + 82));
    // The tray takes all the extra height, 806 − 64 = 742, and pushes the strips down to 792 and
    // 824.
    EXPECT_EQ(result.laneFrames[0], QRectF(14, 50, 184, 742));
    EXPECT_EQ(result.laneFrames[1], QRectF(14, 792, 184, 32));
    EXPECT_EQ(result.laneFrames[9], QRectF(14, 824, 184, 32));
    EXPECT_EQ(result.laneFrames[2].height(), 460); // the day grid keeps its own height
    EXPECT_EQ(result.laneCounts[0], 20);
    for (int i = 0; i < 20; ++i) {
        const QString id = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        // Tray chips are 28 high with a gap of 4, hence the step of 32; they are inset by 12 on
        // both sides, 184 − 24 = 160.
        EXPECT_EQ(result.itemFrames.value(id), QRectF(26, 138 + 32 * i, 160, 28)) << i;
        EXPECT_EQ(result.positions.value(id), QPointF(26, 138 + 32 * i)) << i;
    }
}

TEST(CalendarBlockLayout, FilesMembersIntoTrayStripsAndDays)
{
    const QList<Item> items{
        member("before", QStringLiteral("2024-12-01")),     // earlier: counted, not placed
        member("after", QStringLiteral("2025-01-06")),      // later
        member("none", std::nullopt),                       // tray
        member("empty", QString()),                         // tray: not a day
        member("garbage", QStringLiteral("stage-1")),       // tray: not a day
        member("unpadded", QStringLiteral("2025-1-02")),    // tray: not canonical
        member("thu-2", QStringLiteral("2025-01-02"), 2),
        member("thu-1", QStringLiteral("2025-01-02"), 1, true),
        member("sun", QStringLiteral("2025-01-05")),
    };
    const Result result = CalendarBlockLayout::layout(QPointF(0, 0), week, items);
    // Every member is counted in one lane, 9 in all. Index 5 is Thursday (2 + day 3) and index 8
    // is Sunday (2 + day 6).
    EXPECT_EQ(result.laneCounts, QList<int>({4, 1, 0, 0, 0, 2, 0, 0, 1, 1}));
    EXPECT_FALSE(result.positions.contains("before"));
    EXPECT_FALSE(result.positions.contains("after"));
    EXPECT_FALSE(result.itemFrames.contains("before"));
    // Tray by slot order then id: empty, garbage, none, unpadded.
    EXPECT_EQ(result.itemFrames.value("empty"), QRectF(26, 138, 160, 28));
    EXPECT_EQ(result.itemFrames.value("garbage"), QRectF(26, 170, 160, 28));
    EXPECT_EQ(result.itemFrames.value("none"), QRectF(26, 202, 160, 28));
    EXPECT_EQ(result.itemFrames.value("unpadded"), QRectF(26, 234, 160, 28));
    // Thursday is day 3: its panel starts at x 210 + 408; chips 126 × 52 in week view, whatever the item's size.
    EXPECT_EQ(result.itemFrames.value("thu-1"), QRectF(623, 116, 126, 52));
    // The second chip follows one chip and a gap lower: 116 + 52 + 4 = 172. The members were
    // passed in the opposite order, so slot order decides.
    EXPECT_EQ(result.itemFrames.value("thu-2"), QRectF(623, 172, 126, 52));
    EXPECT_EQ(result.itemFrames.value("sun"), QRectF(210 + 6 * 136 + 5, 116, 126, 52));
    // Nine members less the two in the strips, which get no position.
    EXPECT_EQ(result.positions.size(), 7);
}

TEST(CalendarBlockLayout, EqualSlotOrdersAreOrderedById)
{
    // Passed as b, a, so a layout that merely kept the input order would fail.
    const QList<Item> items{member("b", QStringLiteral("2025-01-01"), 3), member("a", QStringLiteral("2025-01-01"), 3)};
    const Result result = CalendarBlockLayout::layout(QPointF(0, 0), week, items);
    EXPECT_LT(result.positions.value("a").y(), result.positions.value("b").y());
}

// A week row is max(460, 56 × n + 37) high for n members on its fullest day: 7 give 429, so 460
// stays, and 8 give 485. A month row is at least 112 and counts at most three chips, 32 × 3 + 37 =
// 133, plus 15 once there are more than three. That is why 4 and 9 members both give 148.
TEST(CalendarBlockLayout, RowHeightsGrowWithTheFullestDay)
{
    struct Case
    {
        const char *name;
        CalendarBlockConfiguration config;
        int members; // on 2025-01-15, day 16 of both views' day lists where present
        QList<double> rowHeights;
    };
    const CalendarBlockConfiguration midJanuaryWeek = view(Mode::Week, "2025-01-15");
    const Case cases[] = {
        {"week_7", midJanuaryWeek, 7, {460}},
        {"week_8", midJanuaryWeek, 8, {485}},
        {"month_2", january, 2, {112, 112, 112, 112, 112}},
        {"month_3", january, 3, {112, 112, 133, 112, 112}},
        {"month_4", january, 4, {112, 112, 148, 112, 112}},
        {"month_9", january, 9, {112, 112, 148, 112, 112}},
    };
    for (const Case &c : cases) {
        QList<Item> items;
        for (int i = 0; i < c.members; ++i)
            items.append(member(QStringLiteral("m%1").arg(i), QStringLiteral("2025-01-15"), i));
        const Result result = CalendarBlockLayout::layout(QPointF(0, 0), c.config, items);
        // Without the tray and the two strips only the day lanes are left, a multiple of 7.
        const qsizetype days = result.laneFrames.size() - 3;
        QList<double> heights;
        for (qsizetype k = 0; k < days; k += 7) {
            // Every panel of a row shares the row's height.
            for (qsizetype j = 0; j < 7; ++j)
                EXPECT_EQ(result.laneFrames[2 + k + j].height(), result.laneFrames[2 + k].height()) << c.name;
            heights.append(result.laneFrames[2 + k].height());
        }
        // Comparing the whole list also proves that the other rows stay at their minimum.
        EXPECT_EQ(heights, c.rowHeights) << c.name;
        double gridHeight = 34;
        for (double h : heights)
            gridHeight += h;
        // 166 is the left column's height with an empty tray. The day grid is at least 34 + 460 =
        // 494 in these cases, so it decides the height.
        EXPECT_EQ(result.frame.height(), std::max(gridHeight, 166.0) + 82) << c.name;
    }
}

TEST(CalendarBlockLayout, MonthDayShowsItsFirstThreeMembers)
{
    QList<Item> items;
    // Slot orders run against the ids: m4 has order 1 and m0 has order 5, so the three shown are
    // m4, m3 and m2.
    for (int i = 0; i < 5; ++i)
        items.append(member(QStringLiteral("m%1").arg(i), QStringLiteral("2025-01-15"), 5 - i));
    const Result result = CalendarBlockLayout::layout(QPointF(0, 0), january, items);
    // 2025-01-15 is day 16 of the view: row 2, column 2, lane 18.
    ASSERT_EQ(result.laneFrames.size(), 38);
    // Column 2 gives x = 210 + 2 × 136 = 482. The rows above keep their 112, so y = 84 + 224 =
    // 308, and the first chip sits 32 lower at 340.
    EXPECT_EQ(result.laneFrames[18], QRectF(482, 84 + 2 * 112, 136, 148));
    // The count includes the two members that are not shown.
    EXPECT_EQ(result.laneCounts[18], 5);
    EXPECT_EQ(result.itemFrames.value("m4"), QRectF(487, 340, 126, 28));
    EXPECT_EQ(result.itemFrames.value("m3"), QRectF(487, 372, 126, 28));
    EXPECT_EQ(result.itemFrames.value("m2"), QRectF(487, 404, 126, 28));
    EXPECT_FALSE(result.positions.contains("m1"));
    EXPECT_FALSE(result.positions.contains("m0"));
    EXPECT_EQ(result.frame.height(), 4 * 112 + 148 + 34 + 82);
}

TEST(CalendarBlockLayout, ViewsAtTheEndsOfTheCalendarStayFinite)
{
    // Day arithmetic stops at 9999-12-31, so such a view repeats its last day; nothing may break.
    for (Mode mode : {Mode::Week, Mode::Month}) {
        for (const char *anchor : {"9999-12-31", "0001-01-01"}) {
            const QList<Item> items{member("a", QStringLiteral("9999-12-31")), member("b", QStringLiteral("0001-01-01")),
                                    member("c", std::nullopt)};
            const Result result = CalendarBlockLayout::layout(QPointF(0, 0), view(mode, anchor), items);
            // A day that occurs several times in the view must not count its members more than
            // once, so the counts still add up to the three items.
            int total = 0;
            for (int count : result.laneCounts)
                total += count;
            EXPECT_EQ(total, 3) << anchor;
            EXPECT_EQ(result.laneFrames.size(), result.laneCounts.size());
            EXPECT_TRUE(std::isfinite(result.frame.height()));
            for (const QRectF &frame : result.itemFrames)
                EXPECT_TRUE(std::isfinite(frame.x()) && std::isfinite(frame.y()));
        }
    }
}

TEST(CalendarBlockLayout, LaneIndexFindsDayPanels)
{
    const Result result = CalendarBlockLayout::layout(QPointF(0, 0), week, {});
    // A lane owns its left and top edges but not its right and bottom ones, so neighbouring lanes
    // never both claim a point. Monday spans x 210 to 346, and 346 itself belongs to Tuesday.
    EXPECT_EQ(FlowBlockLayout::laneIndex(QPointF(346, 200), result), 3); // shared edge of Monday and Tuesday
    EXPECT_EQ(FlowBlockLayout::laneIndex(QPointF(100, 480), result), 1); // tray's bottom edge is the strip's top
    // The "later" strip ends at y 544 and nothing lies below it, so its bottom edge belongs to no
    // lane.
    EXPECT_EQ(FlowBlockLayout::laneIndex(QPointF(100, 544), result), std::nullopt);
    EXPECT_EQ(FlowBlockLayout::laneIndex(QPointF(300, 60), result), std::nullopt); // weekday band
}

TEST(CalendarBlockLayout, DrawerItemsOfTheFocusedSlot)
{
    // "bad" names a day that does not exist, so it counts as unscheduled and must not turn up
    // under "later", although its text sorts after the visible week.
    const QList<Item> items{
        member("next-monday", QStringLiteral("2025-01-06"), 3), member("sunday", QStringLiteral("2025-01-05")),
        member("unscheduled", std::nullopt),                    member("far", QStringLiteral("2030-01-01"), 0),
        member("bad", QStringLiteral("2025-02-30")),            member("old", QStringLiteral("1999-01-01"), 7),
        member("older", QStringLiteral("1998-01-01"), 7),
    };
    const auto ids = [](const QList<Item> &list) {
        QStringList result;
        for (const Item &item : list)
            result.append(item.id);
        return result;
    };
    struct Case
    {
        std::optional<QString> focus;
        QStringList expected;
    };
    // Slot order comes before date: "far" with order 0 precedes "next-monday" with order 3. "old"
    // and "older" tie at 7, so the id decides, not the earlier year. A focus that is missing or
    // names no slot gives an empty list.
    const Case cases[] = {
        {QStringLiteral("later"), {"far", "next-monday"}},
        {QStringLiteral("earlier"), {"old", "older"}},
        {QStringLiteral("2025-01-05"), {"sunday"}},
        {QStringLiteral("2025-01-04"), {}},
        {QStringLiteral("nonsense"), {}},
        {std::nullopt, {}},
    };
    for (const Case &c : cases) {
        CalendarBlockConfiguration config = week;
        config.focusedSlot = c.focus;
        EXPECT_EQ(ids(CalendarBlockLayout::drawerItems(config, items)), c.expected) << c.focus.value_or("none").toStdString();
    }
}

} // namespace
} // namespace zelvo
