// The empty chrome of the frameless main window moves it: the menu bar's free room, the space capsule and the
// control island's background, each with the window manager's move recorded; a menu title keeps its press.

#include "app/chrome/control_island.h"
#include "app/chrome/identity_island.h"
#include "app/chrome/window_move_gesture.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"
#include "tests/app/window/space_model_fixture.h"
#include "tests/app/window/window_widget_support.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class WindowMoveAreasTest : public test::SpaceModelFixture
{
protected:
    /// A press, a drag of 30 points and a release, as the window delivers them to `target`.
    static void dragOn(QWidget *target, QPoint from)
    {
        const auto send = [target](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(30, 6), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(30, 6), Qt::LeftButton, Qt::NoButton);
    }
    /// Records the moves the gesture of `area` starts.
    WindowMoveGesture *recording(QWidget *area, const QString &name)
    {
        WindowMoveGesture *gesture = WindowMoveGesture::of(area);
        if (gesture)
            gesture->startMove = [this, name](QWindow *) {
                moved.append(name);
                return true;
            };
        return gesture;
    }

    QStringList moved;
};

TEST_F(WindowMoveAreasTest, TheMenuBarsFreeRoomTheCapsuleAndTheControlIslandMoveTheWindow)
{
    const QString id = space(QStringLiteral("Alpha"), 2);
    makeModel();
    MainWindow window;
    window.configureWindowChrome(m_prefs);
    window.setModel(m_model);
    window.resize(1200, 700);
    window.show();
    m_model->openWorkspace(id);
    ASSERT_TRUE(test::settleUntil([&] {
        CanvasArea *area = window.sessionWindow()->canvasArea();
        return openId() == id && area && !area->island(CanvasArea::Island::Controls)->isHidden();
    }));

    QMenuBar *bar = window.menuBar();
    ASSERT_NE(recording(bar, QStringLiteral("menu bar")), nullptr);
    IdentityIsland *capsule = window.workspaceChrome().identity;
    ASSERT_NE(recording(capsule, QStringLiteral("capsule")), nullptr);
    auto *controls = window.sessionWindow()->canvasArea()->island(CanvasArea::Island::Controls)->findChild<ControlIsland *>();
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(recording(controls, QStringLiteral("controls")), nullptr);

    // Right of the last menu title the bar is empty.
    const QRect last = bar->actionGeometry(bar->actions().last());
    dragOn(bar, QPoint(last.right() + 40, last.center().y()));
    dragOn(capsule, QPoint(capsule->width() / 2, capsule->height() - 4));
    dragOn(controls, QPoint(2, controls->height() / 2));
    EXPECT_EQ(moved, QStringList({"menu bar", "capsule", "controls"}));

    // A menu title is the bar's control: a drag from it opens its menu rather than moving the window.
    moved.clear();
    const QRect first = bar->actionGeometry(bar->actions().first());
    dragOn(bar, first.center());
    EXPECT_TRUE(moved.isEmpty());
    if (QMenu *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        open->close();
    test::settle();
}

} // namespace
} // namespace zelvo
