// The calendar column beside the canvas: what it shows for the space it is given, the drawer's host handed between
// spaces, and the canvas area placing the column and hosting the day drawer.

#include "app/window/calendar_panel_islands.h"

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/database.h"
#include "tests/app/window/session_window_fixture.h"
#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/support/qstring_printer.h"

#include <QTest>
#include <QToolButton>

namespace zelvo::test {
namespace {

using Column = CalendarPanelColumn;

// Covers both sides of the breakpoint: 761 counts as wide, 760 as narrow. Wide, the inspector
// stands beside the day list or the preview; narrow, one of them has the column, and tabs appear
// only when day list and inspector compete for it. A preview takes the day list's place whatever
// tab is chosen.
TEST(CalendarPanelColumnTest, WhatShowsFollowsTheWidthTheInspectorThePreviewAndTheTab)
{
    const auto decide = [](qreal width, bool inspector, bool previewing, CalendarPanelTab tab) {
        return Column::decide({QSizeF(width, 900), inspector, previewing, tab, 3});
    };
    using T = CalendarPanelTab;
    struct Case
    {
        const char *name;
        Column column;
        bool tabBar, dayList, preview, inspector;
    };
    // The selected tab counts only where the tab bar is shown: at 600 without an inspector,
    // Details still yields the day list.
    for (const Case &c : {
             Case{"wide, inspector", decide(761, true, false, T::Files), false, true, false, true},
             Case{"760 is narrow: tabs, files", decide(760, true, false, T::Files), true, true, false, false},
             Case{"narrow, details tab", decide(760, true, false, T::Details), true, false, false, true},
             Case{"narrow, no inspector, files", decide(600, false, false, T::Files), false, true, false, false},
             Case{"narrow, no inspector, details", decide(600, false, false, T::Details), false, true, false, false},
             Case{"narrow, previewing", decide(600, true, true, T::Files), false, false, true, false},
             Case{"narrow, previewing, details", decide(600, true, true, T::Details), false, false, true, false},
             Case{"wide, previewing", decide(1200, true, true, T::Files), false, false, true, true},
             Case{"wide, previewing, no inspector", decide(1200, false, true, T::Files), false, false, true, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.column.showsTabBar, c.tabBar);
        EXPECT_EQ(c.column.showsDayList, c.dayList);
        EXPECT_EQ(c.column.showsPreview, c.preview);
        EXPECT_EQ(c.column.showsInspector, c.inspector);
    }
}

// The budget is the height less 162, never below zero: 900 leaves 738, and 100 leaves 0 rather
// than -62. The list wants 60 per row plus 134, with an empty day given the height of one row
// (194). Five rows want 434, which fits in 738 but is cut to 138 when the column is 300 high.
TEST(CalendarPanelColumnTest, TheDayListIsAsHighAsItsRowsWithinTheBudget)
{
    struct Case
    {
        qreal height;
        int items;
        qreal budget;
        qreal dayList;
    };
    for (const Case &c : {Case{900, 0, 738, 194}, Case{900, 1, 738, 194}, Case{900, 5, 738, 434},
                          Case{900, 20, 738, 738}, Case{300, 5, 138, 138}, Case{162, 1, 0, 0}, Case{100, 1, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.height) + " high, " + std::to_string(c.items) + " items");
        const Column column = Column::decide({QSizeF(1200, c.height), false, false, CalendarPanelTab::Files, c.items});
        EXPECT_EQ(column.heightBudget, c.budget);
        EXPECT_EQ(column.dayListHeight, c.dayList);
    }
}

// Puts a focused calendar day into the database and builds a shown area around a space. The tests
// write the block before opening the space, so the coordinator starts out with the day already
// focused.
class CalendarPanelIslandsTest : public SessionWindowFixture
{
protected:
    /// A week block from 2 March 2026 focused on the 3rd, with `files` cards on that day.
    QString calendarBlock(int files)
    {
        const QString block = addGroup(sessionId, QStringLiteral("日程"), QRectF(40, 60, 700, 420));
        BlockConfig config;
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                     *CalendarDay::fromRawValue(u"2026-03-02"));
        // Has to match the slot written to the cards below, or they would belong to another day
        // and the item count would not be `files`.
        config.calendar->focusedSlot = QStringLiteral("2026-03-03");
        SessionStore(queue).setGroupKind(block, GroupRecord::Kind::Calendar, config, sessionId);
        for (int i = 0; i < files; ++i) {
            const QString card =
                addCard(sessionId, addRef(sessionId, QStringLiteral("/files/day%1.txt").arg(i)), 60, 100, block);
            // The card is added first because the update finds it by id; the loop index becomes
            // its order within the day, so no two cards tie.
            queue->write([&](Database &db) {
                db.execute("UPDATE cards SET slot = '2026-03-03', slot_order = ? WHERE id = ?", {i, card});
            });
        }
        return block;
    }

    std::unique_ptr<CanvasArea> makeArea(const std::shared_ptr<SessionCoordinator> &coordinator, QSize size)
    {
        CanvasAreaServices services;
        services.thumbnails = thumbnails;
        auto area = std::make_unique<CanvasArea>(coordinator, std::move(services));
        area->resize(size);
        // Must be shown for the isVisible() checks on the drawer to mean anything, as a child of a
        // hidden window is never visible.
        area->show();
        settle();
        return area;
    }
};

// A space holds a pointer to its current host. Moving a host must clear the old space's pointer as
// well as set the new one, otherwise two spaces would claim the same host.
TEST_F(CalendarPanelIslandsTest, TheHostHandsTheDrawerFromOneSpaceToTheNext)
{
    const auto first = open(sessionId);
    const auto second = open(addSpace(QStringLiteral("Other")));
    CalendarPanelHost host;
    host.setCoordinator(first.get());
    EXPECT_EQ(first->viewRequests().calendarPanelHost(), &host);
    host.setCoordinator(second.get());
    EXPECT_EQ(first->viewRequests().calendarPanelHost(), nullptr);
    EXPECT_EQ(second->viewRequests().calendarPanelHost(), &host);
    // The same space again changes nothing; going away unhosts.
    host.setCoordinator(second.get());
    EXPECT_EQ(second->viewRequests().calendarPanelHost(), &host);
    {
        // Lives only for this block, so that its destructor is what releases the space; a pointer
        // left behind would dangle.
        CalendarPanelHost other;
        other.setCoordinator(first.get());
        EXPECT_EQ(first->viewRequests().calendarPanelHost(), &other);
    }
    EXPECT_EQ(first->viewRequests().calendarPanelHost(), nullptr);
}

// Walks one area through widths and inspector states in sequence, so a stage starts from what the
// one before it left. The settle() calls let the area lay itself out before geometry is read.
TEST_F(CalendarPanelIslandsTest, TheAreaHostsTheDayDrawerBesideTheInspectorOrBehindTabs)
{
    calendarBlock(2);
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1200, 800});
    ASSERT_TRUE(area->calendarPanel());
    EXPECT_EQ(area->calendarPanel()->itemCount, 2);
    QWidget *dayList = area->island(CanvasArea::Island::CalendarDayList);
    QWidget *tabs = area->island(CanvasArea::Island::CalendarTabs);
    ASSERT_FALSE(dayList->isHidden());
    EXPECT_TRUE(tabs->isHidden());
    // 330 wide at the trailing edge, as high as two rows.
    EXPECT_EQ(dayList->geometry(), QRect(1200 - 14 - 330, 14, 330, 2 * 60 + 122 + 12));
    // The canvas's drawer lives in the island, fills it and draws no chrome of its own.
    CalendarDayDrawer *drawer = area->host()->canvasView()->calendarDrawer();
    EXPECT_TRUE(area->calendarPanelHost()->isAncestorOf(drawer));
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->size(), dayList->size());
    EXPECT_TRUE(drawer->usesExternalChrome);
    EXPECT_EQ(drawer->rows().size(), 2);

    // The inspector opens: wide, the day list moves to its left.
    QWidget *inspector = area->island(CanvasArea::Island::Inspector);
    // The minimum size is what the area lays the slot out by: 300 by 400 in the expectations
    // below.
    inspector->setMinimumSize(300, 400);
    // The open state in the docks later decides whether the inspector comes back after a narrow
    // stage; show() makes the slot itself visible.
    DocksTesting::setInspectorOpen(coordinator->docks(), true);
    inspector->show();
    settle();
    ASSERT_TRUE(coordinator->docks().inspectorOpen());
    EXPECT_EQ(inspector->geometry(), QRect(1200 - 14 - 300, 14, 300, 400));
    // QRect::right() is the last pixel inside, hence the added one: the list ends at 874, 12 short
    // of the inspector's left edge at 886.
    EXPECT_EQ(dayList->geometry().right() + 1, 1200 - 14 - 300 - 12);

    // Narrow: the tab bar chooses between the day list and the inspector.
    area->resize(700, 800);
    settle();
    EXPECT_FALSE(tabs->isHidden());
    EXPECT_FALSE(dayList->isHidden());
    // No room for the inspector: it is hidden, not moved aside.
    EXPECT_TRUE(inspector->isHidden());
    QTest::mouseClick(area->calendarTabBar()->detailsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(coordinator->viewRequests().calendarPanelTab(), CalendarPanelTab::Details);
    EXPECT_TRUE(dayList->isHidden());
    EXPECT_FALSE(inspector->isHidden());
    EXPECT_TRUE(area->rect().contains(inspector->geometry()));
    // Under the tab bar the inspector keeps its own width of 300 and is not stretched to the day
    // list's 330.
    EXPECT_EQ(inspector->width(), 300);
    EXPECT_GT(inspector->y(), tabs->geometry().bottom());
    QTest::mouseClick(area->calendarTabBar()->filesButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(coordinator->viewRequests().calendarPanelTab(), CalendarPanelTab::Files);
    EXPECT_FALSE(dayList->isHidden());
    EXPECT_TRUE(inspector->isHidden());

    // Wide again: the inspector comes back beside the day list.
    area->resize(1200, 800);
    settle();
    EXPECT_FALSE(inspector->isHidden());
    EXPECT_EQ(inspector->geometry(), QRect(1200 - 14 - 300, 14, 300, 400));
    EXPECT_TRUE(tabs->isHidden());

    // Hidden by a narrow column and closed meanwhile, it stays closed when the column widens.
    area->resize(700, 800);
    settle();
    ASSERT_TRUE(inspector->isHidden());
    // Closing it in the docks while the slot is hidden checks that widening consults the current
    // open state and not the fact that the slot was hidden for lack of room.
    DocksTesting::setInspectorOpen(coordinator->docks(), false);
    area->resize(1200, 800);
    settle();
    EXPECT_TRUE(inspector->isHidden());
}

TEST_F(CalendarPanelIslandsTest, TheColumnGoesWhenTheDayLosesFocus)
{
    const QString block = calendarBlock(1);
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator, {1200, 800});
    QWidget *dayList = area->island(CanvasArea::Island::CalendarDayList);
    ASSERT_FALSE(dayList->isHidden());
    // The drawer's close button clears the focus through the canvas.
    CalendarDayDrawer *drawer = area->host()->canvasView()->calendarDrawer();
    QTest::mouseClick(drawer->closeButton(), Qt::LeftButton);
    // Clearing the focus may take several turns of the event loop, so this polls for up to 20
    // rounds of 10 ms and stops early once the panel is gone. Running out of rounds does not fail
    // here; the expectations after the loop do that.
    for (int i = 0; i < 20 && area->calendarPanel(); ++i) {
        QTest::qWait(10);
        settle();
    }
    EXPECT_FALSE(area->calendarPanel());
    EXPECT_TRUE(dayList->isHidden());
    EXPECT_FALSE(drawer->isVisible());
}

} // namespace
} // namespace zelvo::test
