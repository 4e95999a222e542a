/*
 * Copies out where selected groups, their children and their cards stand as a drag begins, and
 * finds the selected element that a pressed one moves with. baseline() fills the frames, origins
 * and z-orders, and anchor() checks the press against the roots and independent cards kept there.
 * baseline() leaves the anchor unset, so anchorElement() yields nothing until a result of anchor()
 * is stored in it. groupBaseline() gathers similar data for one group, without a selection. Stored
 * frames come from the records and drawn ones from the layers' modelFrame(), in separate fields.
 */
#include "kit/canvas_view/selection_drag_baseline.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"

namespace zelvo::SelectionDrag {

namespace {

QRectF baselineStoredFrame(const GroupRecord &group)
{
    return QRectF(group.x, group.y, group.w, group.h);
}

// The pointer leads into the snapshot's own list, so it holds only while that list lives
// unchanged; null when no group has the id.
const GroupRecord *baselineGroup(const CanvasSnapshot &snapshot, const QString &id)
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

const CardRecord *baselineCard(const CanvasSnapshot &snapshot, const QString &id)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == id)
            return &card;
    }
    return nullptr;
}

} // namespace

// A card stored at (100, 40) whose cell starts at (12, 8) gives (12, 8); with no group, no layout
// for the group or no cell for the card, it gives (100, 40).
QPointF visualOrigin(const CardRecord &card, const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts)
{
    if (card.groupId) {
        const auto layout = thumbnailLayouts.constFind(*card.groupId);
        if (layout != thumbnailLayouts.cend()) {
            const auto cell = layout->cardFrames.constFind(card.id);
            if (cell != layout->cardFrames.cend())
                return cell->topLeft();
        }
    }
    return QPointF(card.x, card.y);
}

std::optional<SelectionDragBaseline> baseline(const Inputs &inputs, const CanvasHitState &layers, QPointF origin)
{
    if (!inputs.snapshot || inputs.selectedGroupIds.isEmpty())
        return std::nullopt;
    const CanvasSnapshot &snapshot = *inputs.snapshot;
    // Sets, because a card may be selected and also belong to a selected group, and a child group
    // may be selected along with its parent; each is then recorded once.
    QSet<QString> groups = inputs.selectedGroupIds;
    QSet<QString> cards = inputs.selectedCardIds;
    for (const QString &id : inputs.selectedGroupIds) {
        for (const GroupRecord &child : GroupHierarchy::children(id, snapshot.groups))
            groups.insert(child.id);
        for (const QString &card : GroupHierarchy::memberCardIds(id, snapshot.groups, snapshot.cards))
            cards.insert(card);
    }
    SelectionDragBaseline result;
    result.origin = origin;
    // Walking the snapshot rather than the set drops selected ids that no longer have a record.
    for (const GroupRecord &group : snapshot.groups) {
        if (groups.contains(group.id))
            result.groupFrames.insert(group.id, baselineStoredFrame(group));
    }
    // A group without a layer gets no entry here although it may have one in groupFrames, so the
    // two maps can differ in their keys.
    for (const QString &id : groups) {
        if (const GroupLayer *layer = layers.groupLayer(id))
            result.renderedGroupFrames.insert(id, layer->modelFrame());
    }
    for (const CardRecord &card : snapshot.cards) {
        if (cards.contains(card.id))
            result.cards.insert(card.id, {QPointF(card.x, card.y), card.zOrder,
                                          visualOrigin(card, inputs.thumbnailLayouts)});
    }
    // The selection as given, not the widened sets: anchor() must stop at what was selected, not
    // at a child or member that merely comes along.
    result.roots = inputs.selectedGroupIds;
    result.independentCards = inputs.selectedCardIds;
    return result;
}

std::optional<SelectionDragBaseline::Anchor> anchor(const CanvasSnapshot *snapshot,
                                                    const std::optional<QString> &cardId,
                                                    const std::optional<QString> &groupId,
                                                    const SelectionDragBaseline &baseline)
{
    if (!snapshot)
        return std::nullopt;
    std::optional<QString> current = groupId;
    if (cardId) {
        // Tested before any group, so a card selected together with its group anchors as the card.
        if (baseline.independentCards.contains(*cardId))
            return SelectionDragBaseline::CardAnchor{*cardId};
        // A group passed by the caller takes precedence; the card's record is consulted only
        // without one.
        if (!groupId) {
            const CardRecord *card = baselineCard(*snapshot, *cardId);
            if (!card || !card->groupId)
                return std::nullopt;
            current = card->groupId;
        }
    }
    // Upward through the parents; the two-level shape keeps this short, the guard keeps a bad cycle finite.
    for (int depth = 0; current && depth <= snapshot->groups.size(); ++depth) {
        // Checked before stepping up, so the nearest selected group wins: with a child and its
        // parent both selected, a press in the child anchors to the child. With two groups in the
        // snapshot the loop runs at most three times.
        if (baseline.roots.contains(*current))
            return SelectionDragBaseline::GroupAnchor{*current};
        const GroupRecord *group = baselineGroup(*snapshot, *current);
        if (!group)
            return std::nullopt;
        current = group->parentId;
    }
    return std::nullopt;
}

std::optional<AnchorElement> anchorElement(const CanvasSnapshot *snapshot, const CanvasHitState &layers,
                                           const SelectionDragBaseline &baseline)
{
    if (!snapshot || !baseline.anchor)
        return std::nullopt;
    if (const auto *group = std::get_if<SelectionDragBaseline::GroupAnchor>(&*baseline.anchor)) {
        const GroupLayer *layer = layers.groupLayer(group->id);
        const GroupRecord *record = baselineGroup(*snapshot, group->id);
        if (!layer || !record)
            return std::nullopt;
        // Read from the layer at each call, so the result follows the layer, unlike the frames
        // copied into the baseline.
        const QRectF frame = layer->modelFrame();
        return AnchorElement{group->id, frame.center(), frame, record->parentId, group->id};
    }
    const QString &id = std::get<SelectionDragBaseline::CardAnchor>(*baseline.anchor).id;
    const CardLayer *layer = layers.cardLayers.value(id);
    const CardRecord *record = baselineCard(*snapshot, id);
    if (!layer || !record)
        return std::nullopt;
    const QRectF frame = layer->modelFrame();
    // For a card, home is the group it lies in and there is no source group; for a group above,
    // home is its parent and the source group is itself.
    return AnchorElement{id, frame.center(), frame, record->groupId, std::nullopt};
}

GroupDragBaseline groupBaseline(const CanvasSnapshot &snapshot, const CanvasHitState &layers, const QString &groupId,
                                const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts)
{
    // There is no failure result: a missing layer or record leaves its field as default
    // constructed, and the rest is still filled.
    GroupDragBaseline result;
    if (const GroupLayer *layer = layers.groupLayer(groupId))
        result.renderOrigin = layer->modelFrame().topLeft();
    if (const GroupRecord *group = baselineGroup(snapshot, groupId))
        result.rootFrame = baselineStoredFrame(*group);
    for (const GroupRecord &child : GroupHierarchy::children(groupId, snapshot.groups)) {
        result.childFrames.insert(child.id, baselineStoredFrame(child));
        if (const GroupLayer *layer = layers.groupLayer(child.id))
            result.childVisualFrames.insert(child.id, layer->modelFrame());
    }
    const QStringList members = GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards);
    // Hashed once so that the pass over all cards below needs no search through the member list
    // for each.
    const QSet<QString> memberSet(members.cbegin(), members.cend());
    for (const CardRecord &card : snapshot.cards) {
        if (memberSet.contains(card.id))
            result.cards.insert(card.id, {QPointF(card.x, card.y), card.zOrder, visualOrigin(card, thumbnailLayouts)});
    }
    return result;
}

} // namespace zelvo::SelectionDrag
