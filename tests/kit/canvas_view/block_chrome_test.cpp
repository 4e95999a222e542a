/*
 * Feeds hand-built lane frames, counts and configurations to the layers that draw a block's
 * chrome, then reads back the parts they computed: frames, colours, texts and hidden flags. The
 * flow layer, the collapsed face and the calendar layers are each driven through apply, with
 * setFrame or setHighlightedLane where size or highlight matters, and most tests apply more than
 * once or with several inputs to see what is kept. A shared fixture fixes the interface language
 * and the light appearance, on which the expected texts and colours depend. Frames are expected
 * relative to the block's origin.
 */
#include "canvas_view_fixtures.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/calendar_block_chrome_layer.h"
#include "kit/canvas_view/calendar_block_header_layer.h"
#include "kit/canvas_view/flow_block_chrome_layer.h"
#include "kit/canvas_view/flow_collapsed_face_layer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using namespace testing_canvas_view;
namespace C = DesignTokens::Colors;

// The optional is dereferenced unchecked, so the text must be a valid day such as "2025-03-07".
CalendarDay day(const char *text)
{
    return *CalendarDay::fromRawValue(QString::fromLatin1(text));
}

// Base of all the tests here; it holds the language and appearance steady and builds plain inputs,
// so that a test states just the values it is about.
class BlockChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The call returns the setting it replaces. TearDown hands that back, so later tests in
        // the same process do not inherit Chinese texts.
        m_languages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_languages); }

    // As a member it lives for the whole test, body included, which is why expectations compare
    // with the light() side of each colour.
    AppearanceScope light{Appearance::Light};

    static BlockConfig flowConfig(const QStringList &names, const QList<std::optional<QString>> &colors)
    {
        // The names decide how many stages there are. A colour list that is too short is fine:
        // value() yields an empty optional past its end, so such a stage has no colour.
        BlockConfig config;
        for (int i = 0; i < names.size(); ++i)
            config.stages.append({QStringLiteral("S%1").arg(i), names[i], colors.value(i), std::nullopt});
        return config;
    }
    static FlowBlockLayout::Result lanes(int count, QPointF origin, const QList<int> &counts = {})
    {
        // The count includes lane 0, which belongs to no stage. Lanes stand side by side, 186
        // wide, from 12 right of and 50 below the origin; with origin (1000, 500) lane 1 starts at
        // x = 1198, which is 198 from the origin. Missing counts become 0.
        FlowBlockLayout::Result result;
        for (int i = 0; i < count; ++i) {
            result.laneFrames.append(QRectF(origin.x() + 12 + 186 * i, origin.y() + 50, 186, 220));
            result.laneCounts.append(counts.value(i));
        }
        return result;
    }

private:
    std::optional<QStringList> m_languages;
};

// Lane 0 holds what has no stage, and lane i shows stage i - 1, so three lanes go with two stages.
// The origin is far from zero to prove that it is subtracted from the lane frames.
TEST_F(BlockChromeTest, FlowLanesHeadersDotsAndCounts)
{
    FlowBlockChromeLayer chrome(fixedMeasurer());
    const QPointF origin(1000, 500);
    chrome.apply(lanes(3, origin, {0, 7, 123}),
                 flowConfig({QStringLiteral("待处理"), QStringLiteral("处理中")},
                            {QStringLiteral("#FF0000"), QStringLiteral("#12345")}),
                 origin, day("2025-03-07"));
    // A fatal check, since the lines below index the lanes directly.
    ASSERT_EQ(chrome.lanes().size(), 3u);
    const auto &lane0 = chrome.lanes()[0];
    EXPECT_EQ(lane0.name.text, QStringLiteral("未分阶段"));
    EXPECT_TRUE(lane0.dot.hidden);
    EXPECT_TRUE(lane0.count.hidden);
    EXPECT_TRUE(lane0.separator.hidden);
    EXPECT_EQ(lane0.name.frame.right(), 12 + 186 - 12) << "lane 0's name reaches to the lane's inset";

    const auto &lane1 = chrome.lanes()[1];
    EXPECT_EQ(lane1.dot.background, QColor(255, 0, 0));
    // The dot is 6 across and centred 10 below the lane's top: y runs from 57 to 63 around 60.
    EXPECT_EQ(lane1.dot.frame, QRectF(198 + 12, 50 + 10 - 3, 6, 6));
    EXPECT_EQ(lane1.count.text, QStringLiteral("7"));
    EXPECT_EQ(lane1.count.frame.right(), 198 + 186 - 12);
    // Past the lane's inset of 12, the name leaves 10 for the dot: its width of 6 and a gap of 4.
    EXPECT_DOUBLE_EQ(lane1.name.frame.left(), 198 + 12 + 10);
    EXPECT_DOUBLE_EQ(lane1.name.frame.right(), lane1.count.frame.left() - 4);
    EXPECT_EQ(lane1.separator.frame, QRectF(198, 50, 0.5, 220));
    // The line between the unstaged lane and the first stage is the stronger one; the next,
    // between two stages, uses the softer colour.
    EXPECT_EQ(lane1.separator.background, C::hairline().light());

    const auto &lane2 = chrome.lanes()[2];
    EXPECT_EQ(lane2.dot.background, C::textTertiary().light()) << "a five-digit colour is no colour";
    EXPECT_EQ(lane2.separator.background, C::hairlineSoft().light());
}

// Six lanes for two stages leave lanes 3 to 5 without one. Applying four lanes next must drop the
// last two and keep the others as the same objects, which an unchanged serial shows.
TEST_F(BlockChromeTest, FlowLanesAreKeptAndTrimmedAndSurviveExtraLanes)
{
    FlowBlockChromeLayer chrome(fixedMeasurer());
    const BlockConfig config = flowConfig({QStringLiteral("A"), QStringLiteral("B")}, {});
    chrome.apply(lanes(6, QPointF()), config, QPointF(), day("2025-03-07"));
    // Copied out as plain numbers, because the second apply changes the list they are read from.
    const int serial0 = chrome.lanes()[0].serial;
    const int serial3 = chrome.lanes()[3].serial;
    chrome.apply(lanes(4, QPointF()), config, QPointF(), day("2025-03-07"));
    ASSERT_EQ(chrome.lanes().size(), 4u);
    EXPECT_EQ(chrome.lanes()[0].serial, serial0);
    EXPECT_EQ(chrome.lanes()[3].serial, serial3);
    EXPECT_TRUE(chrome.lanes()[3].name.text.isEmpty()) << "a lane without a stage is drawn without a name";
}

// In a lane 60 wide the name starts at 22 and the count ends at 48 with a gap of 4 before it, so
// the name gets 22 minus the count's width. For a count this long that would be negative, and the
// width must stop at 0.
TEST_F(BlockChromeTest, FlowNameShrinksToZeroBesideAWideCount)
{
    FlowBlockChromeLayer chrome(fixedMeasurer());
    FlowBlockLayout::Result result = lanes(2, QPointF());
    result.laneFrames[1].setWidth(60);
    result.laneCounts[1] = 123456789;
    chrome.apply(result, flowConfig({QStringLiteral("很长的阶段名称")}, {}), QPointF(), day("2025-03-07"));
    EXPECT_DOUBLE_EQ(chrome.lanes()[1].name.frame.width(), 0);
}

// With a calendar in the configuration the stages stand for days, identified by their id. The
// three cases show that the overflow mark needs both month mode and a count of at least 4: nine
// items in week mode do not bring it up, nor do three in month mode.
TEST_F(BlockChromeTest, CalendarFormOfFlowLanes)
{
    struct Case
    {
        CalendarBlockConfiguration::Mode mode;
        int count;
        bool overflow;
    };
    const Case cases[] = {
        {CalendarBlockConfiguration::Mode::Week, 9, false},
        {CalendarBlockConfiguration::Mode::Month, 4, true},
        {CalendarBlockConfiguration::Mode::Month, 3, false},
    };
    for (const Case &c : cases) {
        BlockConfig config;
        config.calendar = CalendarBlockConfiguration(c.mode, day("2025-03-03"));
        config.stages = {{QStringLiteral("2025-03-06"), QStringLiteral("6"), std::nullopt, std::nullopt},
                         {QStringLiteral("2025-03-07"), QStringLiteral("7"), std::nullopt, std::nullopt}};
        FlowBlockChromeLayer chrome(fixedMeasurer());
        chrome.apply(lanes(3, QPointF(), {0, 1, c.count}), config, QPointF(), day("2025-03-07"));
        EXPECT_TRUE(chrome.isCalendar());
        // Today, 7 March, is the second stage and therefore lane 2, after the lane for unscheduled
        // items.
        EXPECT_EQ(chrome.todayLane(), 2);
        EXPECT_EQ(chrome.lanes()[0].name.text, QStringLiteral("待安排"));
        EXPECT_EQ(chrome.lanes()[2].name.background, C::regionHoverFill().light());
        // A day other than today keeps a fully transparent background behind its name.
        EXPECT_EQ(chrome.lanes()[1].name.background.alpha(), 0);
        EXPECT_EQ(chrome.lanes()[2].overflow.hidden, !c.overflow);
        EXPECT_TRUE(chrome.lanes()[2].dot.hidden);
        EXPECT_EQ(chrome.lanes()[2].separator.frame, chrome.lanes()[2].hover.frame) << "outlined day boxes";
    }
}

TEST_F(BlockChromeTest, FlowHighlightedLane)
{
    FlowBlockChromeLayer chrome(fixedMeasurer());
    chrome.apply(lanes(3, QPointF()), flowConfig({QStringLiteral("A"), QStringLiteral("B")}, {}), QPointF(),
                 day("2025-03-07"));
    chrome.setHighlightedLane(1);
    EXPECT_FALSE(chrome.lanes()[1].hover.hidden);
    EXPECT_TRUE(chrome.lanes()[0].hover.hidden);
    // An index beyond the last lane clears the highlight; it neither fails nor leaves lane 1 lit.
    chrome.setHighlightedLane(9);
    for (const auto &lane : chrome.lanes())
        EXPECT_TRUE(lane.hover.hidden);
}

// Four columns share a width of 300, so each is 75 wide. The counts 0, 2, 5 and 3 cover no bars,
// some bars, more than fit and exactly three.
TEST_F(BlockChromeTest, CollapsedFaceBarsDotsAndRows)
{
    FlowCollapsedFaceLayer face(fixedMeasurer());
    face.setFrame(QRectF(0, 0, 300, 80));
    face.apply({0, 2, 5, 3}, {std::nullopt, QColor(Qt::blue)}, false);
    ASSERT_EQ(face.columns().size(), 4u);
    const auto &ring = face.columns()[0].dot;
    // The first column's colour is given as empty, and its dot is a ring: a transparent middle
    // with a border of 1. A column past the end of the colour list gets a filled dot in the
    // fallback colour instead.
    EXPECT_EQ(ring.background.alpha(), 0);
    EXPECT_DOUBLE_EQ(ring.borderWidth, 1);
    EXPECT_TRUE(face.columns()[0].bars[0].hidden);
    EXPECT_FALSE(face.columns()[1].bars[1].hidden);
    EXPECT_TRUE(face.columns()[1].bars[2].hidden);
    EXPECT_EQ(face.columns()[1].dot.background, QColor(Qt::blue));
    // The third bar fades to 0.45 when there are more than three items, here 5; with exactly 3 it
    // stays fully opaque.
    EXPECT_DOUBLE_EQ(face.columns()[2].bars[2].opacity, 0.45);
    EXPECT_DOUBLE_EQ(face.columns()[3].bars[2].opacity, 1);
    EXPECT_EQ(face.columns()[2].dot.background, C::textTertiary().light()) << "beyond the colours given";
    // A bar sits 5 inside its column on both sides, so 75 - 10 leaves 65. The second one starts at
    // 34, which is 15 for the first plus 14 of height and a gap of 5.
    EXPECT_EQ(face.columns()[1].bars[1].frame, QRectF(75 + 5, 34, 65, 14));
    EXPECT_TRUE(face.columns()[0].separator.hidden);
    EXPECT_EQ(face.columns()[2].separator.frame, QRectF(150, 0, 0.5, 80));
    for (const auto &row : face.calendarRows())
        EXPECT_TRUE(row.hidden);

    // The same face is used again without a new setFrame: the columns shrink from four to two,
    // each 150 wide, and the calendar rows appear in place of the dots.
    face.apply({1, 1}, {}, true);
    EXPECT_EQ(face.columns().size(), 2u);
    EXPECT_EQ(face.columns()[1].bars[0].frame.width(), 140) << "fewer columns are wider";
    for (const auto &row : face.calendarRows())
        EXPECT_FALSE(row.hidden);
    EXPECT_EQ(face.calendarRows()[1].frame, QRectF(0, 40, 300, 0.5));
    EXPECT_TRUE(face.columns()[1].dot.hidden);
}

// Applying before any size is known creates the columns but leaves their bars without frames. The
// later setFrame alone must then lay them out from the remembered counts: column 1 of 2 starts at
// 50, so its bar spans 55 to 95.
TEST_F(BlockChromeTest, CollapsedFaceWaitsForARealSize)
{
    FlowCollapsedFaceLayer face(fixedMeasurer());
    face.apply({1, 2}, {}, false);
    EXPECT_TRUE(face.columns()[1].bars[0].frame.isNull());
    face.setFrame(QRectF(0, 0, 100, 80));
    EXPECT_EQ(face.columns()[1].bars[0].frame, QRectF(55, 15, 40, 14));
}

TEST_F(BlockChromeTest, CalendarHeaderFrames)
{
    // The six frames follow from the width alone and end 14 before the right edge: 1176 - 14 =
    // 1162.
    const QList<QRectF> frames = CalendarBlockHeaderLayer::frames(1176);
    ASSERT_EQ(frames.size(), 6);
    EXPECT_DOUBLE_EQ(frames[0].left(), 630);
    EXPECT_DOUBLE_EQ(frames[5].right(), 1162);
    CalendarBlockHeaderLayer header(fixedMeasurer());
    header.setFrame(QRectF(0, 0, 1176, 60));
    header.apply(CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week, day("2025-03-05")));
    // Entries 0 and 2 carry no text, and the icon checked below lies 8 inside the first frame, at
    // 630 + 8 = 638.
    EXPECT_TRUE(header.texts()[0].text.isEmpty());
    EXPECT_TRUE(header.texts()[2].text.isEmpty());
    EXPECT_EQ(header.texts()[3].text, QStringLiteral("今天"));
    // Plates 4 and 5 are the two modes. Week is configured, so plate 4 has the selected background
    // and plate 5 the plain one.
    EXPECT_EQ(header.plates()[4].background, C::panelBackground().light()) << "the selected mode";
    EXPECT_EQ(header.plates()[5].background, C::regionFill().light());
    EXPECT_EQ(header.icons()[0].frame, QRectF(638, 22, 12, 12));
    EXPECT_TRUE(header.icons()[1].image);
}

// Adds what the calendar layer needs to the base fixture: lane frames in calendar order and a
// search through the drawn parts.
class CalendarChromeTest : public BlockChromeTest
{
protected:
    struct Built
    {
        CalendarBlockChromeLayer chrome{fixedMeasurer()};
        FlowBlockLayout::Result result;
    };
    static FlowBlockLayout::Result calendarLanes(const CalendarBlockConfiguration &config, const QList<int> &counts)
    {
        // Lanes: tray, earlier, the days in rows of seven, later.
        FlowBlockLayout::Result result;
        // Day i is therefore lane i + 2, and n days make n + 3 lanes: ten for a week. The eighth
        // day, i = 7, wraps to x = 220 and y = 194.
        const int n = int(config.days().size());
        result.laneFrames.append(QRectF(0, 60, 200, 200));
        result.laneFrames.append(QRectF(0, 270, 200, 60));
        for (int i = 0; i < n; ++i)
            result.laneFrames.append(QRectF(220 + 140 * (i % 7), 94 + 100 * (i / 7), 140, 100));
        result.laneFrames.append(QRectF(0, 340, 200, 60));
        for (int i = 0; i < n + 3; ++i)
            result.laneCounts.append(counts.value(i));
        return result;
    }
    static int countText(const CalendarBlockChromeLayer &chrome, const QString &text)
    {
        // Compares whole texts and ignores the hidden flag, so a result of 0 means that no part
        // holds the text at all, and "12" does not match "12项".
        int found = 0;
        for (const LayerPart &part : chrome.parts())
            found += part.text == text ? 1 : 0;
        return found;
    }
};

// Each day has nine items, well past the month view's limit of four, yet the link to view
// everything must not appear.
TEST_F(CalendarChromeTest, WeekViewShadesTheWeekendAndNeverShowsViewAll)
{
    const CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Week, day("2025-03-05"));
    CalendarBlockChromeLayer chrome(fixedMeasurer());
    chrome.apply(calendarLanes(config, {12, 12, 9, 9, 9, 9, 9, 9, 9, 0}), config, QPointF(), day("2025-03-07"));
    EXPECT_EQ(chrome.hoverLayers().size(), 10u);
    EXPECT_EQ(countText(chrome, QStringLiteral("查看全部")), 0);
    EXPECT_EQ(countText(chrome, QStringLiteral("12")), 1) << "the tray shows the bare number";
    EXPECT_EQ(countText(chrome, QStringLiteral("12项")), 1) << "the earlier strip the item format";
    int shaded = 0;
    // The corner radius is part of the test because the colour alone could also match a rounded
    // part that is not a day's shading.
    for (const LayerPart &part : chrome.parts())
        shaded += part.background == C::regionFill().light() && part.cornerRadius == 0 ? 1 : 0;
    EXPECT_EQ(shaded, 2) << "Saturday and Sunday";
    int todayMarks = 0;
    // The mark is recognised by accent colour and size, 28 by 20. Today is inside the week shown,
    // so exactly one is expected.
    for (const LayerPart &part : chrome.parts())
        todayMarks += part.background == C::accent().light() && part.frame.size() == QSizeF(28, 20) ? 1 : 0;
    EXPECT_EQ(todayMarks, 1);
}

TEST_F(CalendarChromeTest, MonthViewDimsOtherMonthsAndShowsViewAllFromFour)
{
    const CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Month, day("2025-03-15"));
    const QList<CalendarDay> days = config.days();
    QList<int> counts(days.size() + 3, 0);
    // Day 10 counted from 24 February is 6 March. It has four items and the next day three, so the
    // single link found must come from the limit lying between them.
    counts[2 + 10] = 4; // a March day
    counts[2 + 11] = 3;
    CalendarBlockChromeLayer chrome(fixedMeasurer());
    // A today outside the grid keeps the mark for today from changing any number's colour.
    chrome.apply(calendarLanes(config, counts), config, QPointF(), day("2025-01-01"));
    EXPECT_EQ(countText(chrome, QStringLiteral("查看全部")), 1);
    EXPECT_EQ(days.first().rawValue(), QStringLiteral("2025-02-24"));
    // The first cell shows month and day; other cells of February show only the number, in textSecondary.
    bool dimmedNumber = false;
    for (const LayerPart &part : chrome.parts()) {
        // The text alone is not enough, as 25 March shows the same number; the secondary colour
        // singles out 25 February.
        if (part.text == QStringLiteral("25") && part.textColor == C::textSecondary().light())
            dimmedNumber = true;
    }
    EXPECT_TRUE(dimmedNumber);
}

TEST_F(CalendarChromeTest, TooFewLanesLeaveTheChromeEmptyAndHighlightsSurviveApply)
{
    const CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Week, day("2025-03-05"));
    CalendarBlockChromeLayer chrome(fixedMeasurer());
    chrome.apply(calendarLanes(config, {}), config, QPointF(), day("2025-03-07"));
    chrome.setHighlightedLane(2);
    // hoverLayers maps a lane to its index in parts. It is looked up again after each apply, since
    // the parts may have been laid out anew.
    EXPECT_FALSE(chrome.parts()[chrome.hoverLayers()[2]].hidden);
    chrome.apply(calendarLanes(config, {}), config, QPointF(), day("2025-03-07"));
    EXPECT_FALSE(chrome.parts()[chrome.hoverLayers()[2]].hidden) << "a new apply shows the highlight again";
    chrome.setHighlightedLane(std::nullopt);
    for (size_t index : chrome.hoverLayers())
        EXPECT_TRUE(chrome.parts()[index].hidden);

    // One frame fewer than the calendar's days call for, while the counts stay complete. The
    // earlier parts must go too, so that nothing stale is left, and snapshot() must still return
    // something.
    FlowBlockLayout::Result short_ = calendarLanes(config, {});
    short_.laneFrames.removeLast();
    chrome.apply(short_, config, QPointF(), day("2025-03-07"));
    EXPECT_TRUE(chrome.parts().empty());
    EXPECT_TRUE(chrome.snapshot());
}

} // namespace
} // namespace zelvo
