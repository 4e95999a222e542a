#include "kit/canvas_view/canvas_view_port_binding.h"

#include "kit/canvas_view/canvas_view.h"

namespace zelvo {

CanvasViewPortBinding::CanvasViewPortBinding(CanvasView *view) : CanvasViewPort(view), m_view(view)
{
    Q_ASSERT(view);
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

} // namespace zelvo
