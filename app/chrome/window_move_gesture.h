#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;
class QWindow;

namespace zelvo {

/// Moves the frameless main window by an empty area of its chrome (the space capsule, the menu bar's free room, an
/// island's background): a press of the left button there and a drag past the platform's drag distance hand the move
/// to the window manager. A click without movement stays the area's click, and a control inside the area that takes
/// its press keeps it, so the drag never starts from a button or a field. The gesture is the area's child and lives
/// on the GUI thread.
class WindowMoveGesture final : public QObject
{
    Q_OBJECT

public:
    /// Whether a press at a point of the area (in its coordinates) lies on empty chrome; every point when not given.
    using EmptyAt = std::function<bool(const QPoint &local)>;

    /// Makes a drag on `area` move its window; the gesture already installed there when there is one.
    static WindowMoveGesture *install(QWidget *area, EmptyAt emptyAt = {});
    /// The gesture of `area`; null when it has none.
    static WindowMoveGesture *of(const QWidget *area);

    /// Starts the window manager's move of the window; by default `QWindow::startSystemMove()`. Tests record.
    std::function<bool(QWindow *window)> startMove;

    /// Whether a press is waiting to become a drag.
    bool isPending() const { return m_pressedAt.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowMoveGesture(QWidget *area, EmptyAt emptyAt);

    QPointer<QWidget> m_area;
    EmptyAt m_emptyAt;
    std::optional<QPoint> m_pressedAt;
};

} // namespace zelvo
