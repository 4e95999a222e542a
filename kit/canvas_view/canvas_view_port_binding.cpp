#include "kit/canvas_view/canvas_view_port_binding.h"

#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"

#include <QEvent>

#include <utility>

namespace zelvo {

CanvasViewPortBinding::CanvasViewPortBinding(CanvasView *view) : CanvasViewPort(view), m_view(view)
{
    Q_ASSERT(view);
    // The view's resizes tell when a layout becomes usable; the view needs no hook for it.
    view->installEventFilter(this);
}

CanvasViewPortBinding &CanvasViewPortBinding::of(const CanvasView &view)
{
    auto *binding = dynamic_cast<CanvasViewPortBinding *>(view.port());
    Q_ASSERT(binding);
    return *binding;
}

void CanvasViewPortBinding::apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                                  const QSet<QString> &invalidatedRefIds, bool animate,
                                  const PreparedCardLayers &preparedCardLayers)
{
    m_view->apply(snapshot, pendingCardIds, invalidatedRefIds, animate, preparedCardLayers);
}

void CanvasViewPortBinding::setAssociationSelection(const std::optional<QString> &associationId)
{
    m_view->setSelectedAssociationId(associationId);
}

void CanvasViewPortBinding::setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId)
{
    m_view->setPreferredCalendarPanelGroupId(groupId);
}

PreparedCardLayers CanvasViewPortBinding::takeLayersForParking()
{
    return m_view->takeLayersForParking();
}

void CanvasViewPortBinding::setViewport(const CanvasViewport &viewport, ViewportSource source)
{
    if (source == ViewportSource::Manual) {
        m_view->setViewport(viewport.scale, QPointF(viewport.x, viewport.y));
        return;
    }
    // The stored viewport put back: reporting it would only have the coordinator save it again. The view reports a
    // viewport change to its delegate and nothing else, so the delegate steps aside for this one change.
    const std::weak_ptr<CanvasViewDelegate> delegate = std::exchange(m_view->delegate, {});
    m_view->setViewport(viewport.scale, QPointF(viewport.x, viewport.y));
    m_view->delegate = delegate;
}

double CanvasViewPortBinding::scale() const
{
    return m_view->viewportScale();
}

QRectF CanvasViewPortBinding::bounds() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_view->size()));
}

void CanvasViewPortBinding::setOnUsableLayout(std::function<void()> action)
{
    m_onUsableLayout = std::move(action);
    runUsableLayoutAction();
}

bool CanvasViewPortBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        runUsableLayoutAction();
    return CanvasViewPort::eventFilter(watched, event);
}

void CanvasViewPortBinding::runUsableLayoutAction()
{
    if (!m_onUsableLayout || m_view->width() <= 0 || m_view->height() <= 0)
        return;
    // Taken before the call: the action may set a new one.
    std::function<void()> action = std::exchange(m_onUsableLayout, {});
    action();
}

} // namespace zelvo
