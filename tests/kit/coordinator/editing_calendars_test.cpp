/*
 * Checks the calendar edits of block editing: moving the view by navigation, mode and focus, and
 * giving cards and child groups a day. The tests build a block from JSON, open the coordinator
 * through c() or settledRows(), run the edit, and then compare the stored rows and the canvas undo
 * stack with what they expect. Setup writes straight to the store, so it comes before the
 * coordinator opens, or the coordinator is reset after it.
 */
#include "editing_fixture.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

using Mode = CalendarBlockConfiguration::Mode;

class EditingCalendarsTest : public EditingFixture
{
protected:
    QString calendarBlock(const QString &mode, const QString &weekStart, const QString &focus = {})
    {
        // The leading comma belongs to the inserted text, so an empty focus drops the key
        // altogether and the JSON stays valid. With "later" the calendar object ends in
        // "weekStart":"2025-03-17","focusedSlot":"later".
        const QString focused = focus.isEmpty() ? QString() : QString(R"(,"focusedSlot":"%1")").arg(focus);
        return namedGroup("Cal", {}, QRectF(0, 0, 900, 500), "calendar",
                          QString(R"({"calendar":{"mode":"%1","weekStart":"%2"%3},"stages":[]})")
                              .arg(mode, weekStart, focused));
    }
    CalendarBlockConfiguration configurationOf(const QString &blockId) const
    {
        // Reads the stored row afresh rather than the published snapshot. The id must name an
        // existing group with a calendar configuration, because the optionals are dereferenced
        // without a check.
        return *groupRow(blockId)->blockConfig->calendar;
    }
};

TEST_F(EditingCalendarsTest, NavigationModeAndFocusMoveTheViewAsOneStepEach)
{
    // Navigating by 0 must land on exactly this day, even in month mode, where a step of -1 lands
    // on the first of a month.
    const QString today = CalendarDay::today(*clock).rawValue();
    struct Case
    {
        QString mode, weekStart, focus;
        std::function<void(SessionCoordinator &, const QString &)> edit;
        QString expectedStart;
        std::optional<QString> expectedFocus;
        Mode expectedMode;
    };
    // A step follows the mode: from 2025-03-17, -1 gives 2025-02-01 by month and 2025-03-10 by
    // week. Focusing a day outside the shown week moves the week to it, while "later" has no date
    // and leaves weekStart alone. Focusing the slot that already has the focus clears it, as do a
    // change of mode and a jump to today.
    const QList<Case> cases{
        {"month", "2025-03-17", "later", [](auto &c, const auto &b) { c.blockEditing().navigateCalendar(b, 0); }, today,
         std::nullopt, Mode::Month},
        {"month", "2025-03-17", {}, [](auto &c, const auto &b) { c.blockEditing().navigateCalendar(b, -1); }, "2025-02-01",
         std::nullopt, Mode::Month},
        {"week", "2025-03-17", {}, [](auto &c, const auto &b) { c.blockEditing().navigateCalendar(b, -1); }, "2025-03-10",
         std::nullopt, Mode::Week},
        {"month", "2025-03-17", "2025-03-18", [](auto &c, const auto &b) { c.blockEditing().setCalendarMode(b, Mode::Week); },
         "2025-03-17", std::nullopt, Mode::Week},
        {"week", "2025-03-17", {}, [](auto &c, const auto &b) { c.blockEditing().focusCalendarSlot(b, QString("2025-06-02")); },
         "2025-06-02", "2025-06-02", Mode::Week},
        {"week", "2025-03-17", {}, [](auto &c, const auto &b) { c.blockEditing().focusCalendarSlot(b, QString("later")); },
         "2025-03-17", "later", Mode::Week},
        {"week", "2025-03-17", "2025-03-18",
         [](auto &c, const auto &b) { c.blockEditing().focusCalendarSlot(b, QString("2025-03-18")); }, "2025-03-17", std::nullopt,
         Mode::Week},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        execute("DELETE FROM groups");
        // The next c() then opens on the new block with an empty history, which the check for
        // exactly one label relies on.
        coordinator.reset();
        const QString block = calendarBlock(cases[i].mode, cases[i].weekStart, cases[i].focus);
        const Rows before = settledRows();
        cases[i].edit(c(), block);
        const CalendarBlockConfiguration after = configurationOf(block);
        EXPECT_EQ(after.weekStart.rawValue(), cases[i].expectedStart);
        EXPECT_EQ(after.focusedSlot, cases[i].expectedFocus);
        EXPECT_EQ(after.mode, cases[i].expectedMode);
        EXPECT_EQ(labels(), QStringList{"调整日历视图"});
        EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveCards);
        undoLast();
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(EditingCalendarsTest, TheSameViewRecordsNothing)
{
    const QString block = calendarBlock("week", "2025-03-17");
    settledRows();
    // The block is already in week mode without a focus, so the first two calls ask for what is
    // there, and the third names no existing group.
    c().blockEditing().setCalendarMode(block, Mode::Week);
    c().blockEditing().focusCalendarSlot(block, std::nullopt);
    c().blockEditing().navigateCalendar("NO-SUCH", 1);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingCalendarsTest, SchedulingTakesOnlyTheBlocksOwnMembers)
{
    const QString block = calendarBlock("week", "2025-03-17");
    const QString member = card(block, 30, 80);
    const QString child = namedGroup("Child", block, QRectF(20, 60, 200, 200));
    const QString outsider = card({}, 2000, 0);
    const Rows before = settledRows();
    const CalendarDay day = *CalendarDay::fromRawValue(QStringLiteral("2025-03-18"));

    // One card from outside the block refuses the whole call: the valid member beside it must not
    // get the day either.
    EXPECT_FALSE(c().blockEditing().scheduleCalendarItems({member, outsider}, {}, block, day));
    EXPECT_FALSE(c().blockEditing().scheduleCalendarItems({member}, {"NO-SUCH"}, block, day));
    EXPECT_TRUE(c().blockEditing().scheduleCalendarItems({}, {}, block, std::nullopt)); // nothing to move: already there
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    EXPECT_TRUE(c().blockEditing().scheduleCalendarItems({member}, {child}, block, day));
    EXPECT_EQ(cardRow(member)->slot, "2025-03-18");
    EXPECT_EQ(groupRow(child)->slot, "2025-03-18");
    EXPECT_EQ(labels(), QStringList{"安排处理日期"});
    EXPECT_TRUE(c().blockEditing().scheduleCalendarItems({member}, {child}, block, day)); // already on that day
    EXPECT_EQ(labels().size(), 1);

    // Clearing the slot also means that the refusal after archiving concerns a real change, not a
    // day the card already has.
    EXPECT_TRUE(c().blockEditing().scheduleCalendarItems({member}, {}, block, std::nullopt)); // back to the tray
    EXPECT_EQ(cardRow(member)->slot, std::nullopt);
    // The archiving bypasses the coordinator, so a new one has to open on the archived space.
    SessionStore(queue).archive(sessionId, at(1));
    coordinator.reset();
    EXPECT_FALSE(c().blockEditing().scheduleCalendarItems({member}, {}, block, day));
}

} // namespace
} // namespace zelvo::test
