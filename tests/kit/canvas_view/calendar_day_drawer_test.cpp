/*
 * Drives a day drawer widget directly, without a canvas, and checks its texts, geometry, row reuse
 * and mouse handling. Each test feeds rows through apply and reads the child widgets back, or
 * sends mouse and key events to a row. The fixture turns the drawer's callbacks into short strings
 * in one event list, so a test can check both what was reported and in which order.
 */
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/vocabulary/kit_localization.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Item = CalendarDayDrawer::Item;

// The drawer is a member, so it is constructed before SetUp switches the language. The Chinese
// texts expected below are read after a later apply.
class CalendarDayDrawerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_languages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
        // The geometry tests depend on this size: a 276 wide list is 300 less a margin of 12 on
        // either side.
        drawer.resize(300, 400);
        drawer.onSelect = [this](const Item &item, Qt::KeyboardModifiers flags) {
            events.append(QStringLiteral("select %1 %2").arg(item.id).arg(int(flags)));
        };
        drawer.onActivate = [this] { events.append(QStringLiteral("activate")); };
        // A drag callback without a point marks the end of the drag, and it is logged without the
        // row's id.
        drawer.onDrag = [this](const Item &item, std::optional<QPointF> point, Qt::KeyboardModifiers) {
            events.append(point ? QStringLiteral("drag %1").arg(item.id) : QStringLiteral("drag end"));
        };
        drawer.onDrop = [this](const Item &item, QPointF, Qt::KeyboardModifiers) {
            events.append(QStringLiteral("drop %1").arg(item.id));
        };
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_languages); }

    // Two calls with the same count give equal rows, so a test can apply the same content twice or
    // alter one field of an otherwise identical list.
    static QList<Item> items(int count)
    {
        QList<Item> list;
        for (int i = 0; i < count; ++i)
            list.append({QStringLiteral("C%1").arg(i), QStringLiteral("file%1.pdf").arg(i), false,
                         QStringLiteral("3 月 7 日"), false, FileType::Doc});
        return list;
    }

    CalendarDayDrawer drawer;
    QStringList events;

private:
    // Holds what the language override returned, so that TearDown can put it back and later tests
    // in the process are not left in Chinese.
    std::optional<QStringList> m_languages;
};

TEST_F(CalendarDayDrawerTest, SelectionChangeKeepsRowsAndScrollButContentChangeRebuilds)
{
    drawer.show();
    drawer.apply(QStringLiteral("2025年3月7日"), items(20), {}, true);
    // Lets pending layout events run before row geometry and the scroll range are read.
    QApplication::processEvents();
    const QList<QWidget *> before = drawer.rows();
    ASSERT_EQ(before.size(), 20);
    // Rows are 52 high and start 60 apart, so row 3 begins at 3 * 60 = 180. The width is compared
    // with itself and is left open.
    EXPECT_EQ(before[3]->geometry(), QRect(0, 180, drawer.rows()[3]->width(), 52));
    drawer.scroll()->verticalScrollBar()->setValue(200);
    // A scroll bar clamps its value to its range, so this proves that 200 was reachable before the
    // test relies on it being kept.
    ASSERT_EQ(drawer.scroll()->verticalScrollBar()->value(), 200);
    drawer.apply(QStringLiteral("2025年3月7日"), items(20), {QStringLiteral("C2")}, true);
    // Compares widget pointers: a change of selection alone must restyle the existing rows, not
    // replace them.
    EXPECT_EQ(drawer.rows(), before);
    EXPECT_TRUE(drawer.rowSelected(2));
    EXPECT_FALSE(drawer.rowSelected(1));
    EXPECT_EQ(drawer.scroll()->verticalScrollBar()->value(), 200);

    QList<Item> changed = items(20);
    changed[5].subtitle = QStringLiteral("other");
    drawer.apply(QStringLiteral("2025年3月7日"), changed, {}, true);
    // One changed subtitle is enough for new rows and a scroll back to the top. Only addresses are
    // compared here, since the old widgets may be gone.
    EXPECT_NE(drawer.rows().first(), before.first());
    EXPECT_EQ(drawer.scroll()->verticalScrollBar()->value(), 0);
}

TEST_F(CalendarDayDrawerTest, EmptyTextsAndContextLine)
{
    drawer.apply(QStringLiteral("d"), {}, {}, true);
    EXPECT_EQ(drawer.emptyLabel()->text(), QStringLiteral("这一天还没有安排文件"));
    EXPECT_EQ(drawer.contextLabel()->text(), QStringLiteral("当天文件 · 0"));
    // The drawer is not shown in this test, so isVisible would be false for any child. isHidden
    // still tells whether the label itself was hidden.
    EXPECT_FALSE(drawer.emptyLabel()->isHidden());
    // The last argument picks the wording: true gives the texts for a single day, false the
    // general ones, as for the lane of earlier files.
    drawer.apply(QStringLiteral("更早"), {}, {}, false);
    EXPECT_EQ(drawer.emptyLabel()->text(), QStringLiteral("暂无安排"));
    drawer.apply(QStringLiteral("更早"), items(2), {}, false);
    EXPECT_EQ(drawer.contextLabel()->text(), QStringLiteral("2项"));
    EXPECT_TRUE(drawer.emptyLabel()->isHidden());
}

TEST_F(CalendarDayDrawerTest, ExternalChromeMovesTheHeadingAndKeepsAFoot)
{
    struct Case
    {
        bool external;
        int headingY;
        int listY;
        int listHeight;
    };
    // The list fills what is left of the 400 height: 400 - 50 - 12 = 338 normally, and 400 - 68 -
    // 54 - 12 = 266 with external chrome, where 54 is kept for the foot.
    for (const Case &c : {Case{false, 16, 50, 400 - 50 - 12}, Case{true, 28, 68, 400 - 68 - 54 - 12}}) {
        drawer.usesExternalChrome = c.external;
        drawer.refreshAppearance();
        EXPECT_EQ(drawer.heading()->geometry().y(), c.headingY);
        EXPECT_EQ(drawer.scroll()->geometry(), QRect(12, c.listY, 276, c.listHeight));
        EXPECT_EQ(drawer.contextLabel()->isHidden(), !c.external);
        EXPECT_EQ(drawer.hintLabel()->isHidden(), !c.external);
    }
}

TEST_F(CalendarDayDrawerTest, ClicksSelectOnPressOrReleaseAndActivate)
{
    drawer.show();
    drawer.apply(QStringLiteral("d"), items(2), {QStringLiteral("C1")}, true);
    QWidget *unselected = drawer.rows()[0];
    QWidget *selected = drawer.rows()[1];

    QTest::mousePress(unselected, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(events, QStringList{QStringLiteral("select C0 0")});
    QTest::mouseRelease(unselected, Qt::LeftButton, {}, QPoint(20, 20));
    // The release reports the end of a drag even though none began, so a listener must accept an
    // end without a start.
    EXPECT_EQ(events.mid(1), (QStringList{QStringLiteral("activate"), QStringLiteral("drag end")}));

    events.clear();
    QTest::mousePress(selected, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(events.isEmpty()) << "a plain press on a selected row defers the selection";
    // The release is about 2.8 points from the press, still a click, so the deferred selection is
    // reported now and comes before the activation.
    QTest::mouseRelease(selected, Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(events.mid(0, 2), (QStringList{QStringLiteral("select C1 0"), QStringLiteral("activate")}));

    events.clear();
    QTest::mousePress(selected, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
    // With Shift held the press is not deferred, even on a selected row.
    EXPECT_EQ(events, QStringList{QStringLiteral("select C1 %1").arg(int(Qt::ShiftModifier))});
    QTest::mouseRelease(selected, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
}

TEST_F(CalendarDayDrawerTest, DragBeyondFourPointsThenDropOrEscape)
{
    drawer.show();
    drawer.apply(QStringLiteral("d"), items(1), {}, true);
    QWidget *row = drawer.rows()[0];
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
    // The distance is about 3.6 points in a straight line, but 3 + 2 = 5 when the axes are added.
    // Measuring by that sum would wrongly start a drag here. A move event carries the held button
    // in its buttons state, not as its own button.
    QMouseEvent small(QEvent::MouseMove, QPointF(23, 22), row->mapToGlobal(QPointF(23, 22)), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(row, &small);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(23, 22));
    EXPECT_TRUE(events.contains(QStringLiteral("activate"))) << "four points or less is a click";
    EXPECT_FALSE(events.contains(QStringLiteral("drop C0")));

    events.clear();
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
    QMouseEvent far(QEvent::MouseMove, QPointF(40, 30), row->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                    Qt::LeftButton, {});
    QApplication::sendEvent(row, &far);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_TRUE(events.contains(QStringLiteral("drag C0")));
    EXPECT_TRUE(events.contains(QStringLiteral("drop C0")));
    EXPECT_FALSE(events.contains(QStringLiteral("activate")));

    events.clear();
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::sendEvent(row, &far);
    // Escape comes while the button is still down, so the release that follows must find no drag
    // left to drop.
    QTest::keyClick(row, Qt::Key_Escape);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_TRUE(events.contains(QStringLiteral("drag end")));
    EXPECT_FALSE(events.contains(QStringLiteral("drop C0"))) << "escape cancels the drag";
}

} // namespace
} // namespace zelvo
