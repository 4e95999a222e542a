#pragma once

#include "kit/coordinator/canvas_view_port.h"

#include <functional>
#include <optional>

namespace zelvo {

class CanvasView;

/// The coordinator's port onto the canvas view of the session window: the view's snapshot, selection and calendar
/// operations, plus what a host adds: parking (the view hands its layers over before it is retired), the stored
/// viewport, the bounds, and the search reveal area the window computes. A child of the view, so the coordinator's
/// weak pointer clears with it.
class CanvasHostViewPort final : public CanvasViewPort
{
public:
    explicit CanvasHostViewPort(CanvasView *view);

    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
               const QSet<QString> &invalidatedRefIds, bool animate,
               const PreparedCardLayers &preparedCardLayers) override;
    void setAssociationSelection(const std::optional<QString> &associationId) override;
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId) override;
    PreparedCardLayers takeLayersForParking() override;
    void setViewport(const CanvasViewport &viewport, ViewportSource source) override;
    double scale() const override;
    QRectF bounds() const override;
    void setOnUsableLayout(std::function<void()> action) override;
    std::optional<QRectF> revealAreaOverride() const override { return m_revealAreaOverride; }
    void setRevealAreaOverride(const std::optional<QRectF> &area) override { m_revealAreaOverride = area; }
    std::optional<QRectF> searchRevealArea() const override { return m_searchRevealArea; }

    /// The window's reveal area for search hits, in the view's coordinates.
    void setSearchRevealArea(const std::optional<QRectF> &area) { m_searchRevealArea = area; }
    /// Runs the pending usable-layout action once the view has a non-empty size.
    void viewResized();

private:
    CanvasView *m_view;
    std::optional<QRectF> m_revealAreaOverride;
    std::optional<QRectF> m_searchRevealArea;
    std::function<void()> m_onUsableLayout;
};

} // namespace zelvo
