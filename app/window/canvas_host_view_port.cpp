/*
 * Forwards the coordinator's calls to one canvas view and holds back a single layout action until
 * that view has a size. Setting the action tries it at once; otherwise it waits for a call to
 * viewResized(), since nothing here watches the size.
 */
#include "app/window/canvas_host_view_port.h"

#include "kit/canvas_view/canvas_view.h"

namespace zelvo {

CanvasHostViewPort::CanvasHostViewPort(CanvasView *view) : CanvasViewPort(view), m_view(view)
{
    Q_ASSERT(view);
}

void CanvasHostViewPort::apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                               const QSet<QString> &invalidatedRefIds, bool animate,
                               const PreparedCardLayers &preparedCardLayers)
{
    m_view->apply(snapshot, pendingCardIds, invalidatedRefIds, animate, preparedCardLayers);
}

void CanvasHostViewPort::setAssociationSelection(const std::optional<QString> &associationId)
{
    m_view->setSelectedAssociationId(associationId);
}

void CanvasHostViewPort::setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId)
{
    m_view->setPreferredCalendarPanelGroupId(groupId);
}

PreparedCardLayers CanvasHostViewPort::takeLayersForParking()
{
    return m_view->takeLayersForParking();
}

void CanvasHostViewPort::setViewport(const CanvasViewport &viewport, ViewportSource source)
{
    Q_UNUSED(source);
    m_view->setViewport(viewport.scale, QPointF(viewport.x, viewport.y));
}

double CanvasHostViewPort::scale() const
{
    return m_view->viewportScale();
}

QRectF CanvasHostViewPort::bounds() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_view->size()));
}

void CanvasHostViewPort::setOnUsableLayout(std::function<void()> action)
{
    // Replaces an action still pending; an empty one cancels it.
    m_onUsableLayout = std::move(action);
    viewResized();
}

void CanvasHostViewPort::viewResized()
{
    // Both sides have to be positive: at 800 by 0 the action stays pending for a later call.
    if (!m_onUsableLayout || m_view->width() <= 0 || m_view->height() <= 0)
        return;
    // Taken before the call: the action may set a new one.
    std::function<void()> action = std::exchange(m_onUsableLayout, {});
    // The member is already empty here, so a resize caused by the action cannot run it again.
    action();
}

} // namespace zelvo
