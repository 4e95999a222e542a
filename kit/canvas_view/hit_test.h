#pragma once

#include "kit/canvas_model/canvas_card_spatial_index.h"
#include "kit/canvas_model/canvas_z_island_layout.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

class CardLayer;
class GroupLayer;
class Layer;
struct CanvasSnapshot;

/// The part of a group layer a point falls on.
enum class GroupHitArea { Title, Body, Disclosure, Destination };

/// What pointer hits, marquee, occlusion and edge routing read of a canvas: the live layers (not owned), the index of
/// the stored card frames, the island ranks and the cards still animating. The canvas controller keeps it in step
/// with the view; tests fill it by hand. Nothing here asks the graphics scene: every decision is ours.
struct CanvasHitState
{
    QHash<QString, CardLayer *> cardLayers;
    QHash<QString, GroupLayer *> groupLayers;
    /// The index read when no view's index is given (tests fill it by hand).
    CanvasCardSpatialIndex spatialIndex;
    /// The view's own index, read in place: a copy would be copied again in full by the view's next move of a card.
    const CanvasCardSpatialIndex *viewIndex = nullptr;
    /// The stacking read when no view's stacking is given (tests fill it by hand).
    CanvasZIslandLayout zIslandLayout;
    /// The view's own stacking, read in place: a copy would be copied again in full by the view's next restacking.
    const CanvasZIslandLayout *viewZIslandLayout = nullptr;
    /// Cards given move or enter animations; pruned to the live ones before each use.
    QSet<QString> animatingCardIds;
    /// Cards hidden by a collapsed group, a calendar block or a thumbnail stack.
    QSet<QString> collapsedHiddenCardIds;
    /// The snapshot on screen; none before the first one.
    const CanvasSnapshot *snapshot = nullptr;
    /// Builds, and returns, the layer of an indexed card whose layer the view has not built yet; none without one.
    std::function<CardLayer *(const QString &)> buildPendingCardLayer;

    /// The index of the stored card frames: the view's when given, else `spatialIndex`.
    const CanvasCardSpatialIndex &index() const { return viewIndex ? *viewIndex : spatialIndex; }
    /// The island ranks and depths: the view's when given, else `zIslandLayout`.
    const CanvasZIslandLayout &stacking() const { return viewZIslandLayout ? *viewZIslandLayout : zIslandLayout; }

    /// The card's layer; one the view had still to build is built on this first ask.
    CardLayer *cardLayer(const QString &id) const
    {
        if (CardLayer *layer = cardLayers.value(id))
            return layer;
        return buildPendingCardLayer && index().frames.contains(id) ? buildPendingCardLayer(id) : nullptr;
    }
    GroupLayer *groupLayer(const QString &id) const { return groupLayers.value(id); }
};

struct GroupHit
{
    GroupLayer *layer = nullptr;
    GroupHitArea area = GroupHitArea::Body;
};

namespace CanvasHitTest {

/// Where a layer is hit: its resting (model) frame while a group drag lifts or pulls it, else where it is drawn.
QRectF hitFrame(const Layer &layer);
/// Prunes the animating cards to those whose layer still runs an animation, stores that back and returns it.
QSet<QString> liveAnimatingCardIds(CanvasHitState &state);
/// A card's frame for hits and marquee: drawn frame while it animates (unless lifted or pulled), else its model frame.
QRectF cardFrame(const CardLayer &layer, bool live);
/// The front-most hittable card under the point; none when a group of a higher z covers it.
CardLayer *hitCard(CanvasHitState &state, QPointF point);
/// The front-most visible group under the point (higher z, then smaller area) and the part that was hit.
std::optional<GroupHit> hitGroup(const CanvasHitState &state, QPointF point, const QSet<QString> &excludingGroupIds = {});
/// The 20 × 20 rectangle in which a press starts a link drag from the card's port.
QRectF portHitRect(const CardLayer &card);

} // namespace CanvasHitTest

} // namespace zelvo
