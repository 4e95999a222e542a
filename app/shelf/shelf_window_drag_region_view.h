#pragma once

#include <QWidget>

#include <functional>

class QTimer;
class QWindow;

namespace zelvo {

/// The handle over the shelf panel's title bar: a press moves the panel with the pointer (the window manager's
/// move), and the release of the button, whenever it comes, is reported once through `onDragEnded`. The window
/// manager holds the pointer while it moves the window, so the release is watched by asking the pointer's state every
/// 0.05 s rather than waiting for a release event that never comes.
///
/// When the window manager refuses the move, or accepts it and still leaves the pointer's motion to us (some do
/// neither move the window nor grab the pointer), the handle moves the window itself while the button is held.
class ShelfWindowDragRegionView final : public QWidget
{
public:
    static constexpr int releaseCheckMilliseconds = 50;

    explicit ShelfWindowDragRegionView(QWidget *parent = nullptr);
    ~ShelfWindowDragRegionView() override;

    /// Called once after each press, when the button is up again.
    std::function<void()> onDragEnded;
    /// The held buttons as a mask, bit 0 the primary button; by default the pointer's state as X reports it, or
    /// Qt's idea of the buttons elsewhere.
    std::function<int()> pressedMouseButtons;
    /// Starts the window manager's move of the panel and answers whether it was taken; by default
    /// `QWindow::startSystemMove()`.
    std::function<bool(QWindow *window)> startMove;

    bool isWatchingRelease() const;
    /// Whether the current press moves the window by hand (the window manager did not take the move).
    bool isMovingManually() const { return m_manual; }
    /// One check of the release watch (the timer's tick): when the primary button is up, the watch ends and
    /// `onDragEnded` is called.
    void checkRelease();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void stopWatching();
    void finishDrag();

    QTimer *m_timer = nullptr;
    /// The press's place on the screen and the window's place then, for the manual move.
    QPointF m_pressGlobal;
    QPoint m_windowAtPress;
    bool m_pressed = false;
    bool m_manual = false;
};

} // namespace zelvo
