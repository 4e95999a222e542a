#pragma once

#include "kit/coordinator/canvas_view_port.h"

#include <functional>
#include <optional>

namespace zelvo {

class CanvasView;

/// The coordinator's port onto one canvas view: a child object of the view, so the coordinator's weak pointer to it
/// clears when the view goes. Both are QObjects, hence a binding rather than a second base of the view. Every view
/// has exactly one, and it is what a host attaches: snapshots, selection and calendar operations, parking, the
/// stored viewport, the bounds and the areas reveals keep to.
class CanvasViewPortBinding final : public CanvasViewPort
{
public:
    explicit CanvasViewPortBinding(CanvasView *view);

    /// The binding the view made for itself.
    static CanvasViewPortBinding &of(const CanvasView &view);

    void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
               const QSet<QString> &invalidatedRefIds, bool animate,
               const PreparedCardLayers &preparedCardLayers) override;
    void setAssociationSelection(const std::optional<QString> &associationId) override;
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId) override;
    PreparedCardLayers takeLayersForParking() override;
    /// A restored viewport is applied without telling the view's delegate; a manual one is reported.
    void setViewport(const CanvasViewport &viewport, ViewportSource source) override;
    double scale() const override;
    QRectF bounds() const override;
    /// Runs now when the view already has a non-empty size, else on the first resize that gives it one.
    void setOnUsableLayout(std::function<void()> action) override;
    std::optional<QRectF> revealAreaOverride() const override { return m_revealAreaOverride; }
    void setRevealAreaOverride(const std::optional<QRectF> &area) override { m_revealAreaOverride = area; }
    std::optional<QRectF> searchRevealArea() const override { return m_searchRevealArea; }

    /// The host's reveal area for search hits, in the view's coordinates; none without a search island.
    void setSearchRevealArea(const std::optional<QRectF> &area) { m_searchRevealArea = area; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runUsableLayoutAction();

    CanvasView *m_view;
    std::optional<QRectF> m_revealAreaOverride;
    std::optional<QRectF> m_searchRevealArea;
    std::function<void()> m_onUsableLayout;
};

} // namespace zelvo
