// Dragging empty chrome moves the window: a press and a drag past the drag distance start the window manager's move
// (recorded here), a click stays a click, and a control inside the chrome keeps its press.

#include "app/chrome/window_move_gesture.h"
#include "tests/app/window/window_widget_support.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// An area of chrome that counts the presses and releases it handles itself.
class CountingArea final : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ++releases;
        event->ignore();
    }
};

class WindowMoveGestureTest : public ::testing::Test
{
protected:
    WindowMoveGestureTest()
    {
        window.resize(600, 300);
        area = new CountingArea(&window);
        area->setGeometry(14, 14, 400, 44);
        label = new QLabel(QStringLiteral("空间名"), area);
        label->setGeometry(80, 10, 120, 24);
        button = new QPushButton(QStringLiteral("设置"), area);
        button->setGeometry(320, 8, 60, 28);
        gesture = WindowMoveGesture::install(area, [](const QPoint &local) { return local.x() < 360; });
        gesture->startMove = [this](QWindow *handle) {
            moves.append(handle);
            return true;
        };
        window.show();
        test::settle();
    }

    /// A mouse event as the window delivers it to the widget under the pointer (it goes on to the parents while no
    /// one takes it).
    static void send(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    void press(QWidget *target, QPoint at, Qt::MouseButton which = Qt::LeftButton)
    {
        send(target, QEvent::MouseButtonPress, at, which, which);
    }
    void drag(QWidget *target, QPoint to, Qt::MouseButtons held = Qt::LeftButton)
    {
        send(target, QEvent::MouseMove, to, Qt::NoButton, held);
    }
    void release(QWidget *target, QPoint at, Qt::MouseButton which = Qt::LeftButton)
    {
        send(target, QEvent::MouseButtonRelease, at, which, Qt::NoButton);
    }

    QWidget window;
    CountingArea *area = nullptr;
    QLabel *label = nullptr;
    QPushButton *button = nullptr;
    WindowMoveGesture *gesture = nullptr;
    QList<QWindow *> moves;
};

TEST_F(WindowMoveGestureTest, APressAndADragPastTheDragDistanceStartTheMoveOnce)
{
    const int distance = QApplication::startDragDistance();
    press(area, {40, 20});
    EXPECT_TRUE(gesture->isPending());
    drag(area, {40 + distance - 1, 20});
    EXPECT_TRUE(moves.isEmpty()) << "a tremble of the hand is not a drag";
    drag(area, {40 + distance + 4, 24});
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.first(), window.windowHandle());
    drag(area, {200, 40});
    EXPECT_EQ(moves.size(), 1);
    EXPECT_FALSE(gesture->isPending());
    // The next press starts again.
    press(area, {40, 20});
    drag(area, {80, 20});
    EXPECT_EQ(moves.size(), 2);
}

TEST_F(WindowMoveGestureTest, AClickWithoutMovementStaysTheAreasClick)
{
    press(area, {40, 20});
    release(area, {40, 20});
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(area->presses, 1);
    EXPECT_EQ(area->releases, 1);
    EXPECT_FALSE(gesture->isPending());
    // A move after the release, with no button held, is no drag either.
    drag(area, {120, 30}, Qt::NoButton);
    EXPECT_TRUE(moves.isEmpty());
}

TEST_F(WindowMoveGestureTest, OnlyALeftButtonDragOnEmptyChromeMovesTheWindow)
{
    // The name's label takes no press: it is the capsule's background.
    press(label, {10, 10});
    drag(label, {40, 10});
    EXPECT_EQ(moves.size(), 1) << "from the label";

    // The right button, a second button held, or a point the area calls not empty: no move.
    press(area, {40, 20}, Qt::RightButton);
    drag(area, {90, 20}, Qt::RightButton);
    send(area, QEvent::MouseButtonPress, {40, 20}, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    drag(area, {90, 20}, Qt::LeftButton | Qt::RightButton);
    press(area, {365, 20});
    drag(area, {395, 20});
    EXPECT_EQ(moves.size(), 1);
}

TEST_F(WindowMoveGestureTest, AControlKeepsItsPressAndItsClick)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // Dragged off the button: no move, and no click either.
    press(button, {10, 10});
    drag(button, {10, 60});
    release(button, {10, 60});
    EXPECT_TRUE(moves.isEmpty()) << "a drag from a button never moves the window";
    EXPECT_FALSE(gesture->isPending());
    press(button, {10, 10});
    release(button, {10, 10});
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(area->presses, 0);
}

TEST_F(WindowMoveGestureTest, AWindowManagerThatRefusesLeavesTheDragToTheArea)
{
    gesture->startMove = [this](QWindow *handle) {
        moves.append(handle);
        return false;
    };
    press(area, {40, 20});
    drag(area, {90, 20});
    EXPECT_EQ(moves.size(), 1);
    EXPECT_FALSE(gesture->isPending());
    // One gesture per area.
    EXPECT_EQ(WindowMoveGesture::install(area), gesture);
    EXPECT_EQ(WindowMoveGesture::of(area), gesture);
    EXPECT_EQ(WindowMoveGesture::of(label), nullptr);
}

} // namespace
} // namespace zelvo
