/*
 * Checks how a canvas snapshot is reduced to the state of one calendar panel: which group is
 * chosen, which slot is focused and how many members that slot holds. Each test builds group and
 * card records through the three helpers, puts them into a CanvasSnapshot and compares what
 * CalendarPanelState::make returns. The last part needs no snapshot: it compares the calendar
 * texts with their Chinese sources. Those texts come from a process-wide bundle, so a fixture
 * swaps that bundle before the test and puts the old one back afterwards.
 */
#include "kit/canvas_model/calendar_localization.h"
#include "kit/canvas_model/calendar_panel_state.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Mode = CalendarBlockConfiguration::Mode;

// Builds a group that qualifies for a panel once it has a focus; tests then spoil one property at
// a time. The anchor must be a valid day, because the parsed optional is dereferenced unchecked.
// The default, a Wednesday, gives the week from 2024-12-30 to 2025-01-05.
GroupRecord panelCalendarBlock(const QString &id, std::optional<QString> focus, Mode mode = Mode::Week,
                          const char *anchor = "2025-01-01")
{
    GroupRecord record;
    record.id = id;
    record.kind = GroupRecord::Kind::Calendar;
    BlockConfig config;
    config.calendar.emplace(mode, *CalendarDay::fromRawValue(QString::fromLatin1(anchor)));
    config.calendar->focusedSlot = std::move(focus);
    record.blockConfig = config;
    return record;
}

// The kind stays at the record's default and no block configuration is set, so such a group counts
// as a member but is no candidate for the panel itself.
GroupRecord memberGroup(const QString &id, const QString &parentId, std::optional<QString> slot)
{
    GroupRecord record;
    record.id = id;
    record.parentId = parentId;
    record.slot = std::move(slot);
    return record;
}

CardRecord memberCard(const QString &id, std::optional<QString> groupId, std::optional<QString> slot)
{
    CardRecord record;
    record.id = id;
    record.groupId = std::move(groupId);
    record.slot = std::move(slot);
    return record;
}

TEST(CalendarPanelState, NoPanelWithoutAnExpandedFocusedCalendarBlock)
{
    // Each group below misses a condition for a panel: it is collapsed, has no focus, lacks
    // calendar settings, lacks a configuration altogether, or is of another kind despite having a
    // focused calendar.
    GroupRecord collapsed = panelCalendarBlock("collapsed", QStringLiteral("2025-01-02"));
    collapsed.collapsed = true;
    GroupRecord unfocused = panelCalendarBlock("unfocused", std::nullopt);
    GroupRecord noCalendarSettings = panelCalendarBlock("flowish", std::nullopt);
    noCalendarSettings.blockConfig->calendar.reset();
    GroupRecord noConfig = panelCalendarBlock("bare", std::nullopt);
    noConfig.blockConfig.reset();
    GroupRecord flow = panelCalendarBlock("flow", QStringLiteral("2025-01-02"));
    flow.kind = GroupRecord::Kind::Flow;

    CanvasSnapshot snapshot;
    snapshot.groups = {collapsed, unfocused, noCalendarSettings, noConfig, flow};
    EXPECT_EQ(CalendarPanelState::make(snapshot), std::nullopt);
    // Naming a group as preferred does not lift the conditions: a collapsed block stays without a
    // panel.
    EXPECT_EQ(CalendarPanelState::make(snapshot, QStringLiteral("collapsed")), std::nullopt);
    EXPECT_EQ(CalendarPanelState::make(CanvasSnapshot()), std::nullopt);
}

TEST(CalendarPanelState, PreferredBlockWinsWhenItIsACandidate)
{
    CanvasSnapshot snapshot;
    GroupRecord collapsed = panelCalendarBlock("collapsed", QStringLiteral("later"));
    collapsed.collapsed = true;
    // The collapsed group stands first and has a focus, so a fallback that merely took the first
    // calendar would pick it and fail. The two candidates have different focused slots, which
    // shows that the slot comes from the chosen block.
    snapshot.groups = {collapsed, panelCalendarBlock("first", QStringLiteral("earlier")),
                       panelCalendarBlock("second", QStringLiteral("later"))};
    struct Case
    {
        std::optional<QString> preferred;
        QString chosen;
        QString slot;
    };
    const Case cases[] = {
        {std::nullopt, "first", "earlier"},
        {QStringLiteral("second"), "second", "later"},
        {QStringLiteral("unknown"), "first", "earlier"},
        {QStringLiteral("collapsed"), "first", "earlier"},
    };
    for (const Case &c : cases) {
        const auto state = CalendarPanelState::make(snapshot, c.preferred);
        ASSERT_TRUE(state);
        // The item count is 0 because the snapshot holds no members at all.
        EXPECT_EQ(*state, (CalendarPanelState{c.chosen, c.slot, 0})) << c.preferred.value_or("none").toStdString();
    }
}

TEST(CalendarPanelState, CountsDirectMembersFiledUnderTheFocusedSlot)
{
    struct Case
    {
        QString focus;
        int count;
    };
    // Week of 2024-12-30 … 2025-01-05.
    const Case cases[] = {
        {QStringLiteral("2025-01-02"), 3}, // two cards and the member group; not the card inside that group
        {QStringLiteral("later"), 2},      // dated after Sunday 2025-01-05
        {QStringLiteral("earlier"), 1},
        {QStringLiteral("2025-01-05"), 0},
        {QStringLiteral("garbage"), 0},
    };
    for (const Case &c : cases) {
        CanvasSnapshot snapshot;
        // "late-row" falls on Monday 2025-01-06, one day past the week, so it belongs to "later".
        // "elsewhere" has the right day but another parent and must not count.
        snapshot.groups = {panelCalendarBlock("cal", c.focus), memberGroup("row", "cal", QStringLiteral("2025-01-02")),
                           memberGroup("late-row", "cal", QStringLiteral("2025-01-06")),
                           memberGroup("elsewhere", "other", QStringLiteral("2025-01-02"))};
        // For "later" the count is 2: "late-row" and "future". "not-a-day" does not add to it,
        // since its slot is the literal word and not a date. "old" is the one item for "earlier".
        // "unscheduled" has no slot and "loose" has no group, so neither is counted for any focus.
        snapshot.cards = {
            memberCard("a", QStringLiteral("cal"), QStringLiteral("2025-01-02")),
            memberCard("b", QStringLiteral("cal"), QStringLiteral("2025-01-02")),
            memberCard("in-row", QStringLiteral("row"), QStringLiteral("2025-01-02")),
            memberCard("unscheduled", QStringLiteral("cal"), std::nullopt),
            memberCard("not-a-day", QStringLiteral("cal"), QStringLiteral("later")),
            memberCard("old", QStringLiteral("cal"), QStringLiteral("2020-06-01")),
            memberCard("future", QStringLiteral("cal"), QStringLiteral("2031-06-01")),
            memberCard("loose", std::nullopt, QStringLiteral("2025-01-02")),
        };
        const auto state = CalendarPanelState::make(snapshot);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->itemCount, c.count) << c.focus.toStdString();
        // The focus is passed through unchanged, even "garbage", which still yields a panel, with
        // a count of 0.
        EXPECT_EQ(state->slot, c.focus);
    }
}

TEST(CalendarPanelState, ContentHeightShowsAtLeastOneRow)
{
    struct Case
    {
        int count;
        double height;
    };
    // The expected heights fit 60 per row on a base of 134: five rows give 134 + 300 = 434, and
    // one row gives 194. Zero items get the height of one row.
    for (const Case &c : {Case{0, 194}, Case{1, 194}, Case{5, 434}})
        EXPECT_EQ((CalendarPanelState{"g", "later", c.count}).contentHeight(), c.height) << c.count;
}

class CalendarLocalizationTest : public testing::Test
{
protected:
    // The call returns the bundle it replaces. That one has to be kept, or TearDown could not undo
    // the change for tests that run later in the same process.
    void SetUp() override { m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback()); }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(CalendarLocalizationTest, SourceTextsWithoutCatalogs)
{
    // The second count does not fit into 32 bits, so it shows that the number is carried as a
    // 64-bit value and printed without digit grouping.
    const std::pair<QString, const char *> cases[] = {
        {CalendarLocalization::unscheduled(), "待安排"},
        {CalendarLocalization::schedule(), "安排处理日期"},
        {CalendarLocalization::configure(), "调整日历视图"},
        {CalendarLocalization::concreteDayRequired(), "请拖到具体日期。"},
        {CalendarLocalization::itemCount(0), "0项"},
        {CalendarLocalization::itemCount(12345678901LL), "12345678901项"},
        {CalendarLocalization::trayHint(), "把文件拖到某一天，或者让 AI 帮你安排。"},
        {CalendarLocalization::viewHint(), "切换视图保留所有安排"},
        {CalendarLocalization::emptyDay(), "这一天还没有安排文件"},
        {CalendarLocalization::selectionHint(), "选择文件查看详情。拖到日期可调整安排。"},
        {CalendarLocalization::dayFiles(), "当天文件"},
        {CalendarLocalization::emptySchedule(), "暂无安排"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(text, QString::fromUtf8(expected));
}

} // namespace
} // namespace zelvo
