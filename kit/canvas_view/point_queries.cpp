/*
 * Answers drop, edge and placement questions from the state passed in. The group query takes a
 * group hit and lets a covering card or the snapshot veto it, while the association and origin
 * queries fall back through a fixed order of choices. Both queries that look at card layers skip a
 * card whose layer is missing or hidden. The calendar query works on widgets alone, in window
 * coordinates.
 */
#include "kit/canvas_view/point_queries.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"

#include <QWidget>

#include <algorithm>

namespace zelvo::CanvasPointQueries {

std::optional<QString> groupId(CanvasHitState &state, QPointF point, const QSet<QString> &excludingCardIds,
                               const QSet<QString> &excludingGroupIds)
{
    const std::optional<GroupHit> hit = CanvasHitTest::hitGroup(state, point, excludingGroupIds);
    if (!hit)
        return std::nullopt;
    const QString group = hit->layer->groupId();
    // A group without an island rank has nothing to compare cards with, so the cover test is
    // skipped for it.
    if (const auto rank = state.stacking().groupIslandRanks.constFind(group);
        rank != state.stacking().groupIslandRanks.constEnd()) {
        const QSet<QString> live = CanvasHitTest::liveAnimatingCardIds(state);
        // Animating cards are candidates even where the index does not list them at this point;
        // the set keeps a card found both ways from being tested twice.
        QSet<QString> candidates = live;
        for (const QString &id : state.index().idsContaining(point))
            candidates.insert(id);
        for (const QString &id : std::as_const(candidates)) {
            const CardLayer *layer = state.cardLayer(id);
            if (excludingCardIds.contains(id) || !layer || layer->isHidden())
                continue;
            if (!CanvasHitTest::cardFrame(*layer, live.contains(id)).contains(point))
                continue;
            // A card without a rank, or with the group's own, does not block: for a group at 3, a
            // card at 3 is passed over and one at 4 ends the query.
            const auto cardRank = state.stacking().cardIslandRanks.constFind(id);
            // A card in front of the group's island covers the point: the drop would land on the card's side.
            if (cardRank != state.stacking().cardIslandRanks.constEnd() && *cardRank > *rank)
                return std::nullopt;
        }
    }
    // With no snapshot the hit stands as it is; with one, a group whose layer is still there but
    // whose record is gone gives nothing.
    if (!state.snapshot)
        return group;
    const bool present = std::any_of(state.snapshot->groups.cbegin(), state.snapshot->groups.cend(),
                                     [&](const GroupRecord &record) { return record.id == group; });
    return present ? std::optional<QString>(group) : std::nullopt;
}

bool calendarDropReachesCanvas(const QWidget *canvas, const QWidget *calendarDrawer, bool calendarPanelExternallyHosted,
                               QPoint windowPoint)
{
    if (calendarDrawer && calendarDrawer->parentWidget() && !calendarDrawer->isHidden()) {
        const QWidget *window = calendarDrawer->window();
        // rect() is in the drawer's own coordinates, so the window point is mapped into them
        // first.
        if (calendarDrawer->rect().contains(calendarDrawer->mapFrom(window, windowPoint)))
            return false;
    }
    if (!calendarPanelExternallyHosted)
        return true;
    if (!canvas || !canvas->window())
        return false;
    // childAt gives the innermost child, which may be a widget within the canvas, hence the
    // ancestor test; no child at the point counts as not reached.
    const QWidget *hit = canvas->window()->childAt(windowPoint);
    return hit && (hit == canvas || canvas->isAncestorOf(hit));
}

std::optional<QString> associationCardId(const CanvasHitState &state,
                                         const QHash<QString, QStringList> &assocCardIdsByRefId, const QString &refId,
                                         const std::optional<QString> &hoveredCardId, const QSet<QString> &selection)
{
    // The hovered card if it shows, else the first selected one that shows, else the first that shows; in one pass
    // that keeps no list (every edge asks this of both its ends on each selection change).
    const auto cards = assocCardIdsByRefId.constFind(refId);
    if (cards == assocCardIdsByRefId.constEnd())
        return std::nullopt;
    // These point into the listed ids, which the loop leaves unchanged, so no string is copied
    // until the return.
    const QString *first = nullptr;
    const QString *selected = nullptr;
    for (const QString &id : *cards) {
        const CardLayer *layer = state.cardLayer(id);
        if (!layer || layer->isHidden())
            continue;
        // The hovered card returns at once, but a selected one has to wait for the end of the
        // list: with a, b, c listed, b selected and c hovered, the answer is c.
        if (hoveredCardId && id == *hoveredCardId)
            return id;
        if (!first)
            first = &id;
        if (!selected && selection.contains(id))
            selected = &id;
    }
    if (selected)
        return *selected;
    if (first)
        return *first;
    return std::nullopt;
}

QPointF renderedCardOrigin(const CardRecord &card, const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts)
{
    if (card.groupId) {
        const auto layout = thumbnailLayouts.constFind(*card.groupId);
        if (layout != thumbnailLayouts.constEnd()) {
            const auto frame = layout->cardFrames.constFind(card.id);
            if (frame != layout->cardFrames.constEnd())
                return frame->topLeft();
        }
    }
    return QPointF(card.x, card.y);
}

} // namespace zelvo::CanvasPointQueries
