#include "app/shelf/shelf_window_drag_region_view.h"

#include "app/shelf/shelf_x11.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zelvo {

ShelfWindowDragRegionView::ShelfWindowDragRegionView(QWidget *parent)
    : QWidget(parent)
    , pressedMouseButtons([] {
        if (const std::optional<ShelfX11::PointerState> state = ShelfX11::queryPointer())
            return state->primaryPressed() ? 1 : 0;
        return (QGuiApplication::mouseButtons() & Qt::LeftButton) ? 1 : 0;
    })
    , startMove([](QWindow *window) { window->startSystemMove(); })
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
    if (m_timer) {
        m_timer->stop();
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
    stopWatching();
    if (startMove)
        startMove(handle);
    m_timer = new QTimer(this);
    m_timer->setInterval(releaseCheckMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [self = QPointer(this)] {
        if (self)
            self->checkRelease();
    });
    m_timer->start();
}

void ShelfWindowDragRegionView::checkRelease()
{
    if (!m_timer || (pressedMouseButtons() & 1))
        return;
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
