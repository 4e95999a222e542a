#pragma once

#include "kit/coordinator/canvas_view_port.h"

#include <QPointer>

namespace zelvo {

class CanvasView;

/// The coordinator's port onto one canvas view: a child object of the view, so the coordinator's weak pointer to it
/// clears when the view goes. Both are QObjects, hence a binding rather than a second base of the view.
class CanvasViewPortBinding final : public CanvasViewPort
{
public:
    explicit CanvasViewPortBinding(CanvasView *view);

    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
               const QSet<QString> &invalidatedRefIds, bool animate,
               const PreparedCardLayers &preparedCardLayers) override;
    void setAssociationSelection(const std::optional<QString> &associationId) override;
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId) override;

private:
    CanvasView *m_view;
};

} // namespace zelvo
