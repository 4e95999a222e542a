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
    /// Starts the window manager's move of the panel; by default `QWindow::startSystemMove()`.
    std::function<void(QWindow *window)> startMove;

    bool isWatchingRelease() const;
    /// One check of the release watch (the timer's tick): when the primary button is up, the watch ends and
    /// `onDragEnded` is called.
    void checkRelease();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void stopWatching();

    QTimer *m_timer = nullptr;
};

} // namespace zelvo
