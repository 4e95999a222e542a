#pragma once

#include "kit/canvas_interaction/canvas_action_port.h"
#include "kit/canvas_model/canvas_view_port.h"

#include <functional>
#include <optional>

namespace zelvo {

class CanvasView;

/// The coordinator's port onto one canvas view: a child object of the view, so the coordinator's weak pointer to it
/// clears when the view goes. Both are QObjects, hence a binding rather than a second base of the view. Every view
/// has exactly one, and it is what a host attaches: snapshots, selection and calendar operations, parking, the
/// stored viewport, the bounds and the areas reveals keep to.
class CanvasViewPortBinding final : public CanvasViewPort, public CanvasActionPort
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
    void presetFirstViewport(const CanvasViewport &viewport) override;
    void presetAttachPreparation(PreparedCanvasAttach preparation) override;
    double scale() const override;
    void zoomAboutCentre(double scale) override;
    QRectF bounds() const override;
    /// Runs now when the view already has a non-empty size, else on the first resize that gives it one.
    void setOnUsableLayout(std::function<void()> action) override;
    std::optional<QRectF> revealAreaOverride() const override { return m_revealAreaOverride; }
    void setRevealAreaOverride(const std::optional<QRectF> &area) override { m_revealAreaOverride = area; }
    std::optional<QRectF> searchRevealArea() const override { return m_searchRevealArea; }

    /// The host's reveal area for search hits, in the view's coordinates; none without a search island.
    void setSearchRevealArea(const std::optional<QRectF> &area) { m_searchRevealArea = area; }

    // Selection, associations and reveals. The card and group selection and the edges live in the view's
    // controller; a view without one has nothing selected or drawn, and answers what it would select.
    /// Makes the selectable part of `cardIds` (cards with a layer that nothing collapsed hides, unless the calendar
    /// drawer or the stack browser lists them) the view's selection, emptying its group selection, and answers it.
    /// The delegate hears of it only when `notify` is true.
    QSet<QString> setSelection(const QSet<QString> &cardIds, bool notify) override;
    /// Sets the groups the view draws as selected; they show after `refreshGroupSelectionVisual`. Nobody is told.
    void setSelectedGroupIds(const QSet<QString> &groupIds) override;
    void refreshGroupSelectionVisual() override;
    bool showAllAssociations() const override { return m_showAllAssociations; }
    /// Whether every association edge shows or only those of the focused files; edges follow when it changes.
    void setShowAllAssociations(bool show) override;
    void refreshAssociationEdges() override;
    void setRelatedFilesPreview(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds) override;
    void setSearchState(const QSet<QString> &matchedCardIds, bool active) override;
    void applySearchDim() override;
    /// The card's frame as the snapshot draws it (its tile in a thumbnail grid, its row in a calendar block); none
    /// for a card the snapshot does not have.
    std::optional<QRectF> renderedCardFrame(const QString &cardId, const CanvasSnapshot &snapshot) const override;
    /// Centres the point in the reveal area at the current scale unless it already lies in the visible area shrunk
    /// by `margin` (and, while a reveal area override is set, inside it and clear of the search results). A view not laid out
    /// yet always centres. The delegate is not told.
    void centerOnIfOffscreen(QPointF canvasPoint, double margin, bool animated) override;
    /// The view area the search results cover, in the view's coordinates; none without them.
    void setSearchOcclusion(const std::optional<QRectF> &area) { m_searchOcclusion = area; }
    std::optional<QRectF> searchOcclusion() const { return m_searchOcclusion; }
    CanvasViewport viewport() const override;
    void transitionViewport(const CanvasViewport &viewport, bool animated) override;
    std::optional<QRectF> renderedGroupFrame(const QString &groupId, const CanvasSnapshot &snapshot) const override;
    bool blockLayoutPlaces(const QString &blockId, const QString &itemId, const CanvasSnapshot &snapshot) const override;
    /// Draws the drawer from the snapshot the view shows; nothing before it shows one.
    void refreshCalendarDrawer() override;
    QSet<QString> stackBrowseMemberIds() const override;
    void scrollStackBrowse(const QString &cardId) override;
    /// A host that is not a widget counts as none.
    void hostStackBrowse(QObject *host) override;
    void setCalendarPanelItemActivated(std::function<void()> action) override;
    /// From the first call on the drawer lives outside the canvas: in the host, or nowhere while there is none. A
    /// host that is not a widget counts as none.
    void hostCalendarPanel(QObject *host) override;
    // (end of selection, associations and reveals)

    // Canvas actions asked for by the space (the island, the menu bar). The view's host runs them through its
    // context menu; without a host's menus nothing is done.
    /// What carries an action out; the host clears it before its menus go.
    void setActionPerformer(std::function<void(const CanvasActionRequest &)> performer)
    {
        m_actionPerformer = std::move(performer);
    }
    bool performCanvasAction(const CanvasActionRequest &request) override;
    // (end of canvas actions)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runUsableLayoutAction();

    CanvasView *m_view;
    /// The search result copied by `setSearchState`, shown by `applySearchDim`.
    QSet<QString> m_searchMatchedCardIds;
    bool m_searchActive = false;
    std::optional<QRectF> m_revealAreaOverride;
    std::optional<QRectF> m_searchRevealArea;
    std::optional<QRectF> m_searchOcclusion;
    bool m_showAllAssociations = false;
    std::function<void()> m_onUsableLayout;
    std::function<void(const CanvasActionRequest &)> m_actionPerformer;
};

} // namespace zelvo
