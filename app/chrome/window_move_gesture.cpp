#include "app/chrome/window_move_gesture.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace zelvo {

WindowMoveGesture *WindowMoveGesture::install(QWidget *area, EmptyAt emptyAt)
{
    Q_ASSERT(area);
    if (WindowMoveGesture *installed = of(area))
        return installed;
    return new WindowMoveGesture(area, std::move(emptyAt));
}

WindowMoveGesture *WindowMoveGesture::of(const QWidget *area)
{
    return area ? area->findChild<WindowMoveGesture *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

WindowMoveGesture::WindowMoveGesture(QWidget *area, EmptyAt emptyAt)
    : QObject(area), startMove([](QWindow *window) { return window->startSystemMove(); }), m_area(area),
      m_emptyAt(std::move(emptyAt))
{
    area->installEventFilter(this);
}

bool WindowMoveGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area)
        return QObject::eventFilter(watched, event);
    // The area sees its own presses and those its children left to it: a control that took its press is not here.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressedAt.reset();
        const QPoint global = mouse->globalPosition().toPoint();
        if (mouse->button() == Qt::LeftButton && mouse->buttons() == Qt::LeftButton && !m_area->window()->isFullScreen()
            && (!m_emptyAt || m_emptyAt(m_area->mapFromGlobal(global))))
            m_pressedAt = global;
        // The press stays the area's: a click without movement does what it did.
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_pressedAt)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressedAt.reset();
            return false;
        }
        if ((mouse->globalPosition().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_pressedAt.reset();
        QWindow *handle = m_area->window()->windowHandle();
        if (!handle || !startMove || !startMove(handle))
            return false;
        // The window manager moves the window from here on.
        mouse->accept();
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        m_pressedAt.reset();
        return false;
    default:
        return false;
    }
}

} // namespace zelvo
