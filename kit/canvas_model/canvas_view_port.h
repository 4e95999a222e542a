#pragma once

#include "kit/canvas_model/canvas_attach_preparation_ref.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_model/card_layer_ref.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// The operations of the canvas view that the coordinator calls. The canvas view implements it; the coordinator
/// holds the attached view weakly and never reaches into it otherwise.
class CanvasViewPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Draws the snapshot: cards with pending moves marked, `invalidatedRefIds` redrawn, prepared layers adopted.
    virtual void apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                       const QSet<QString> &invalidatedRefIds, bool animate,
                       const PreparedCardLayers &preparedCardLayers) = 0;
    /// Highlights the selected association edge, or none.
    virtual void setAssociationSelection(const std::optional<QString> &associationId) = 0;
    virtual void setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId) = 0;

    // Opening, parking, reveal and panels. Neutral defaults, so a port without these panels still works.
    /// Selects exactly these cards without reporting back when `notify` is false; answers what the view selected.
    virtual QSet<QString> setSelection(const QSet<QString> &cardIds, bool notify)
    {
        Q_UNUSED(notify);
        return cardIds;
    }
    /// The card's frame as drawn (a card in a thumbnail grid has its tile's frame); none for an unknown card.
    virtual std::optional<QRectF> renderedCardFrame(const QString &cardId, const CanvasSnapshot &snapshot) const
    {
        Q_UNUSED(cardId);
        Q_UNUSED(snapshot);
        return std::nullopt;
    }
    /// Scrolls so the point, with `margin` around it, is visible; nothing when it already is.
    virtual void centerOnIfOffscreen(QPointF canvasPoint, double margin, bool animated)
    {
        Q_UNUSED(canvasPoint);
        Q_UNUSED(margin);
        Q_UNUSED(animated);
    }
    virtual void setRelatedFilesPreview(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds)
    {
        Q_UNUSED(refIds);
        Q_UNUSED(relationGroupIds);
    }
    /// The cards the open stack browse shows; empty without one.
    virtual QSet<QString> stackBrowseMemberIds() const { return {}; }
    virtual void scrollStackBrowse(const QString &cardId) { Q_UNUSED(cardId); }
    /// Hands every card layer over, detached, for parking; the view keeps none.
    virtual PreparedCardLayers takeLayersForParking() { return {}; }
    virtual void setViewport(const CanvasViewport &viewport, ViewportSource source)
    {
        Q_UNUSED(viewport);
        Q_UNUSED(source);
    }
    /// The viewport the first application is to be shown at, given before it while the view shows nothing yet: that
    /// application builds, attaches and asks for the pictures of what this viewport shows, not of what the view's own
    /// would. Silent, as a restored viewport is; a view that shows something already keeps its own.
    virtual void presetFirstViewport(const CanvasViewport &viewport) { Q_UNUSED(viewport); }
    /// The whole-space part of the first application, worked out ahead on a worker, given just before it: that
    /// application takes it up when it draws exactly the snapshot it was worked out from.
    virtual void presetAttachPreparation(PreparedCanvasAttach preparation) { Q_UNUSED(preparation); }
    virtual double scale() const { return 1.0; }
    /// Scales the view about its centre; the view clamps the scale and reports the new viewport as a user's zoom.
    virtual void zoomAboutCentre(double scale) { Q_UNUSED(scale); }
    // Group selection made on the coordinator's side (reveal, search, related files). Neutral defaults.
    /// The groups the view shows as selected, without reporting back.
    virtual void setSelectedGroupIds(const QSet<QString> &groupIds) { Q_UNUSED(groupIds); }
    /// Redraws the selected state of the group layers from the selected group ids.
    virtual void refreshGroupSelectionVisual() {}
    // (end of group selection)
    virtual bool showAllAssociations() const { return false; }
    virtual void setShowAllAssociations(bool show) { Q_UNUSED(show); }
    virtual void refreshAssociationEdges() {}
    /// Copies the search result; `applySearchDim` then dims the cards that do not match.
    virtual void setSearchState(const QSet<QString> &matchedCardIds, bool active)
    {
        Q_UNUSED(matchedCardIds);
        Q_UNUSED(active);
    }
    virtual void applySearchDim() {}
    /// The view's bounds in its own coordinates; zero-sized until it is laid out.
    virtual QRectF bounds() const { return {}; }
    /// Run once the view first has a usable (non-empty) layout; an empty action clears it.
    virtual void setOnUsableLayout(std::function<void()> action) { Q_UNUSED(action); }
    virtual std::optional<QRectF> revealAreaOverride() const { return std::nullopt; }
    virtual void setRevealAreaOverride(const std::optional<QRectF> &area) { Q_UNUSED(area); }
    /// The part of the view the search island leaves free; none without a search island.
    virtual std::optional<QRectF> searchRevealArea() const { return std::nullopt; }
    /// What activating a calendar item of the view does.
    virtual void setCalendarPanelItemActivated(std::function<void()> action) { Q_UNUSED(action); }
    /// Moves the calendar drawer out of the canvas into `host` (none: the drawer is only taken out), drawn with the
    /// host's chrome and filling it.
    virtual void hostCalendarPanel(QObject *host) { Q_UNUSED(host); }
    /// Moves the stack-browse view into `host` filling it; without a host and without a browse session the
    /// stack-browse view is cleared.
    virtual void hostStackBrowse(QObject *host) { Q_UNUSED(host); }
    // (end of opening, parking, reveal and panels)
    // Reveal and locate. Neutral defaults: a port without a canvas answers that it draws nothing.
    /// The viewport the view shows now.
    virtual CanvasViewport viewport() const { return {0, 0, scale()}; }
    /// Moves to the viewport (animated or at once) and reports it as the view reports any change of its own.
    virtual void transitionViewport(const CanvasViewport &viewport, bool animated)
    {
        Q_UNUSED(animated);
        setViewport(viewport, ViewportSource::Manual);
    }
    /// The group's frame as drawn (a thumbnail host its grid, a collapsed group its face); none for an unknown one.
    virtual std::optional<QRectF> renderedGroupFrame(const QString &groupId, const CanvasSnapshot &snapshot) const
    {
        Q_UNUSED(groupId);
        Q_UNUSED(snapshot);
        return std::nullopt;
    }
    /// Whether the lane layout of the block gives the item (a card or a child group) a position.
    virtual bool blockLayoutPlaces(const QString &blockId, const QString &itemId, const CanvasSnapshot &snapshot) const
    {
        Q_UNUSED(blockId);
        Q_UNUSED(itemId);
        Q_UNUSED(snapshot);
        return false;
    }
    /// Draws the calendar drawer again from the snapshot the view shows.
    virtual void refreshCalendarDrawer() {}
    // (end of reveal and locate)

Q_SIGNALS:
    /// Emitted by the view's host right before it destroys or retires the view, while the view still holds its
    /// card layers: the coordinator parks them then, so they are never lost with the host.
    void aboutToRetire();
};

} // namespace zelvo
