/*
 * Finds the card or group under a canvas point by comparing layer frames directly. A card hit
 * gathers candidates from the index of stored frames and from the cards still animating, keeps the
 * highest, then asks the group hit whether a higher group covers it. Frames follow what is drawn
 * while a layer moves, but fall back to the resting frame during a group drag. The card path also
 * prunes the state's animating set, so it needs the state mutable.
 */
#include "kit/canvas_view/hit_test.h"

#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"

#include <algorithm>

namespace zelvo::CanvasHitTest {

namespace {

// Decided by animation key alone: a lift or pull started under another key would make hits follow
// the moving picture.
bool dragFrozen(const Layer &layer)
{
    return layer.hasAnimation(QStringLiteral("groupGravityPull")) || layer.hasAnimation(QStringLiteral("groupLift"));
}

double area(const QRectF &rect)
{
    return rect.width() * rect.height();
}

} // namespace

QRectF hitFrame(const Layer &layer)
{
    if (dragFrozen(layer))
        return layer.modelFrame();
    return layer.presentationFrame();
}

QSet<QString> liveAnimatingCardIds(CanvasHitState &state)
{
    // A card without a layer is dropped as well, and erasing already yields the next entry, so
    // only a kept one steps forward.
    for (auto it = state.animatingCardIds.begin(); it != state.animatingCardIds.end();) {
        const CardLayer *layer = state.cardLayer(*it);
        if (!layer || !layer->hasAnimations())
            it = state.animatingCardIds.erase(it);
        else
            ++it;
    }
    return state.animatingCardIds;
}

QRectF cardFrame(const CardLayer &layer, bool live)
{
    return live ? hitFrame(layer) : layer.modelFrame();
}

CardLayer *hitCard(CanvasHitState &state, QPointF point)
{
    const QSet<QString> live = liveAnimatingCardIds(state);
    // The index holds stored frames; animating cards may be drawn elsewhere, so they are looked at as well.
    QSet<QString> candidates = live;
    for (const QString &id : state.index().idsContaining(point))
        candidates.insert(id);
    CardLayer *best = nullptr;
    for (const QString &id : std::as_const(candidates)) {
        CardLayer *layer = state.cardLayer(id);
        if (!layer || layer->isHidden() || layer->opacity() == 0)
            continue;
        // The index only proposes: an animating card may have its stored frame here while it is
        // drawn elsewhere.
        if (!cardFrame(*layer, live.contains(id)).contains(point))
            continue;
        if (!best || layer->zPosition() > best->zPosition())
            best = layer;
    }
    if (!best)
        return nullptr;
    // Only a strictly higher group hides the card: at z 5 it loses to a group at z 6 but not to
    // one at z 5.
    if (const std::optional<GroupHit> group = hitGroup(state, point); group && group->layer->zPosition() > best->zPosition())
        return nullptr;
    return best;
}

std::optional<GroupHit> hitGroup(const CanvasHitState &state, QPointF point, const QSet<QString> &excludingGroupIds)
{
    struct Candidate
    {
        GroupLayer *layer;
        QRectF frame;
    };
    QList<Candidate> candidates;
    for (auto it = state.groupLayers.constBegin(); it != state.groupLayers.constEnd(); ++it) {
        GroupLayer *layer = it.value();
        if (!layer || layer->isHidden() || excludingGroupIds.contains(layer->groupId()))
            continue;
        const QRectF frame = hitFrame(*layer);
        if (frame.contains(point))
            candidates.append({layer, frame});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // Hash order is arbitrary; the id settles full ties so the answer does not change from run to run.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.layer->zPosition() != b.layer->zPosition())
            return a.layer->zPosition() > b.layer->zPosition();
        // At equal z a nested 200 × 100 group (20000) comes before the 400 × 300 one around it
        // (120000), so it stays reachable.
        if (area(a.frame) != area(b.frame))
            return area(a.frame) < area(b.frame);
        return a.layer->groupId() < b.layer->groupId();
    });
    const Candidate &front = candidates.first();
    // Chip rectangles are in layer coordinates: point (130, 60) in a group at (100, 50) is tested
    // as (30, 10).
    const QPointF local = point - front.frame.topLeft();
    GroupHit hit{front.layer, GroupHitArea::Body};
    // The order decides where parts overlap, and a collapsed group never answers Title.
    if (front.layer->disclosureHitRect().contains(local))
        hit.area = GroupHitArea::Disclosure;
    else if (front.layer->destinationHitRect().contains(local))
        hit.area = GroupHitArea::Destination;
    else if (!front.layer->isCollapsed() && front.layer->labelChip().frame.contains(local))
        hit.area = GroupHitArea::Title;
    return hit;
}

QRectF portHitRect(const CardLayer &card)
{
    const QRectF frame = hitFrame(card);
    const QRectF bounds = card.bounds();
    // A plain 200 × 100 card hit at (10, 20) has its port centre at (203, 70), giving a rectangle
    // from (193, 60) to (213, 80). With a calendar file path the centre lies on the right edge
    // itself.
    const QPointF centre = card.calendarFilePath() ? QPointF(bounds.right(), bounds.center().y())
                                                   : QPointF(bounds.width() - 7, bounds.height() / 2);
    QRectF rect(0, 0, 20, 20);
    rect.moveCenter(frame.topLeft() + centre);
    return rect;
}

} // namespace zelvo::CanvasHitTest
