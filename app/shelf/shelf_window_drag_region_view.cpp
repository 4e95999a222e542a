/*
 * Moves the shelf window from a press on the handle and reports the end of the drag. A press
 * records the start positions, asks for a system move and starts a timer; motion events may turn
 * the drag into a manual move. The release arrives either as a mouse event or through the timer's
 * check, and both lead to the same finishing step. A non-null timer is the mark that a watch is
 * running.
 */
#include "app/shelf/shelf_window_drag_region_view.h"

#include "app/shelf/shelf_x11.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zelvo {

ShelfWindowDragRegionView::ShelfWindowDragRegionView(QWidget *parent)
    : QWidget(parent)
    , pressedMouseButtons([] {
        // The X answer is preferred because Qt may not see the release while the window manager
        // holds the pointer; Qt's own button state serves when X gives none.
        if (const std::optional<ShelfX11::PointerState> state = ShelfX11::queryPointer())
            return state->primaryPressed() ? 1 : 0;
        return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? 1 : 0;
    })
    , startMove([](QWindow *window) { return window->startSystemMove(); })
{
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::OpenHandCursor);
}

ShelfWindowDragRegionView::~ShelfWindowDragRegionView()
{
    stopWatching();
}

bool ShelfWindowDragRegionView::isWatchingRelease() const
{
    return m_timer != nullptr;
}

void ShelfWindowDragRegionView::stopWatching()
{
    m_pressed = false;
    m_manual = false;
    if (m_timer) {
        m_timer->stop();
        // This can run inside the timer's own timeout, through checkRelease() and finishDrag(), so
        // the timer must not be deleted directly.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void ShelfWindowDragRegionView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWindow *handle = window()->windowHandle();
    if (!handle)
        return;
    // A watch left from an earlier press is dropped first, so that two timers never run side by
    // side.
    stopWatching();
    m_pressed = true;
    m_pressGlobal = event->globalPosition();
    m_windowAtPress = window()->pos();
    // Refused (no window manager, or one without the move request): the handle moves the window itself.
    m_manual = !(startMove && startMove(handle));
    m_timer = new QTimer(this);
    m_timer->setInterval(releaseCheckMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [self = QPointer(this)] {
        if (self)
            self->checkRelease();
    });
    m_timer->start();
}

void ShelfWindowDragRegionView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    // A window manager that took the move holds the pointer, so its motion no longer reaches us; motion that still
    // comes past the drag distance means nobody else moves the window.
    if (!m_manual && delta.manhattanLength() >= QApplication::startDragDistance())
        m_manual = true;
    // The target is computed from the press, not from the last motion, so rounding does not add
    // up. With the window at (100, 50) and the pointer going from (110, 60) to (125, 58), the
    // window moves to (115, 48).
    if (m_manual)
        window()->move(m_windowAtPress + delta.toPoint());
}

void ShelfWindowDragRegionView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    finishDrag();
}

void ShelfWindowDragRegionView::checkRelease()
{
    if (!m_timer || (pressedMouseButtons() & 1))
        return;
    finishDrag();
}

void ShelfWindowDragRegionView::finishDrag()
{
    // The release event and a timer tick can both see the same release; whichever comes second
    // finds no timer and reports nothing.
    if (!m_timer)
        return;
    // The watch ends before the callback runs, so the callback already sees isWatchingRelease() as
    // false.
    stopWatching();
    if (onDragEnded)
        onDragEnded();
}

bool ShelfWindowDragRegionView::event(QEvent *event)
{
    // Leaving its window ends the watch without a report.
    if (event->type() == QEvent::ParentAboutToChange)
        stopWatching();
    return QWidget::event(event);
}

} // namespace zelvo
