/*
 * Answers where a snapshot's cards are drawn and where a reference may land. The constructor walks
 * the cards and groups once and builds lookup tables, and the queries read those instead of
 * scanning the snapshot again. Block layouts serve two purposes: they size the cards of calendar
 * blocks and they tell which lane lies under a drop point. Both block and thumbnail layouts are
 * stored by group id when first needed. The static versions build a temporary object, ask it one
 * question and return the answer by value.
 */
#include "kit/canvas_view/drawn_frames.h"

#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/database/calendar_day.h"

#include <optional>

namespace zelvo {

// The pointers refer to records inside the snapshot's own lists, not to copies, so adding,
// removing or reordering records there would leave them dangling.
struct DrawnFrames::Index
{
    QHash<QString, QList<const CardRecord *>> cardsByGroup;
    QHash<QString, QList<const GroupRecord *>> childrenByGroup;
    QHash<QString, const GroupRecord *> groupsById;
    QSet<QString> thumbnailHostIds;
    // Filled on first use.
    mutable std::optional<QHash<QString, CardRecord>> cardsById;
    // The optional inside the hash records that an id was already looked up and had no layout,
    // which differs from an id not yet asked about.
    mutable QHash<QString, std::optional<FlowBlockLayout::Result>> flowLayouts;
    mutable QHash<QString, std::optional<GroupThumbnailLayout>> thumbnailLayouts;
};

DrawnFrames::DrawnFrames(const CanvasSnapshot &snapshot) : m_snapshot(snapshot), m_index(std::make_unique<Index>())
{
    Index &index = *m_index;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId)
            index.cardsByGroup[*card.groupId].append(&card);
    }
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId)
            index.childrenByGroup[*group.parentId].append(&group);
        // The first group with an id wins here, while the lists in childrenByGroup keep
        // duplicates.
        if (!index.groupsById.contains(group.id))
            index.groupsById.insert(group.id, &group);
    }
    index.thumbnailHostIds = GroupHierarchy::thumbnailHostIds(snapshot.groups);
}

// Defined here because the unique_ptr needs the complete Index type to delete it, and the header
// only declares that type.
DrawnFrames::~DrawnFrames() = default;

QSizeF DrawnFrames::cardSize(const CardRecord &card) const
{
    std::optional<double> aspectRatio;
    if (const auto ref = m_snapshot.refsById.constFind(card.fileRefId); ref != m_snapshot.refsById.cend())
        aspectRatio = ref->aspectRatio;
    return CanvasLayout::cardSize(aspectRatio, card.displayMode);
}

const QList<const CardRecord *> &DrawnFrames::directCards(const QString &groupId) const
{
    // A shared empty list lets an unknown or empty group be answered by reference without adding
    // an entry to the index.
    static const QList<const CardRecord *> none;
    const auto found = m_index->cardsByGroup.constFind(groupId);
    return found == m_index->cardsByGroup.cend() ? none : *found;
}

const QList<const GroupRecord *> &DrawnFrames::childGroups(const QString &groupId) const
{
    static const QList<const GroupRecord *> none;
    const auto found = m_index->childrenByGroup.constFind(groupId);
    return found == m_index->childrenByGroup.cend() ? none : *found;
}

std::optional<FlowBlockLayout::Result> DrawnFrames::flowLayoutResult(const GroupRecord &group) const
{
    if (group.kind == GroupRecord::Kind::Plain || !group.blockConfig)
        return std::nullopt;
    // The key is the group's id alone, so a second record with the same id gets the layout
    // computed for the first. That holds as long as the snapshot does not change.
    if (const auto known = m_index->flowLayouts.constFind(group.id); known != m_index->flowLayouts.cend())
        return *known;
    QList<FlowBlockLayout::Item> items;
    for (const CardRecord *card : directCards(group.id))
        items.append({card->id, false, card->slot, card->slotOrder, cardSize(*card)});
    for (const GroupRecord *child : childGroups(group.id))
        items.append({child->id, true, child->slot, child->slotOrder, collapsedGroupSize});
    std::optional<FlowBlockLayout::Result> result =
        FlowBlockLayout::layout(QPointF(group.x, group.y), *group.blockConfig, items);
    m_index->flowLayouts.insert(group.id, result);
    return result;
}

QList<QRectF> DrawnFrames::directCardFrames(const QString &groupId) const
{
    QList<QRectF> frames;
    const QList<const CardRecord *> &cards = directCards(groupId);
    frames.reserve(cards.size());
    for (const CardRecord *card : cards)
        frames.append(QRectF(QPointF(card->x, card->y), cardSize(*card)));
    return frames;
}

QRectF DrawnFrames::renderedCardFrame(const CardRecord &card) const
{
    const QPointF origin(card.x, card.y);
    if (card.groupId) {
        // Gives null when the card names a group the snapshot lacks; the card is then not treated
        // as a calendar card.
        const GroupRecord *group = m_index->groupsById.value(*card.groupId);
        // A calendar block draws its cards at their stored origins with the size of their lane item.
        if (group && group->kind == GroupRecord::Kind::Calendar) {
            const std::optional<FlowBlockLayout::Result> layout = flowLayoutResult(*group);
            if (layout) {
                if (const auto item = layout->itemFrames.constFind(card.id); item != layout->itemFrames.cend())
                    return QRectF(origin, item->size());
            }
            return QRectF(origin, calendarRowSize);
        }
        // Calendar blocks have already returned above, so a calendar block's cards never take a
        // thumbnail tile, even if the block is listed as a host.
        if (m_index->thumbnailHostIds.contains(*card.groupId)) {
            auto known = m_index->thumbnailLayouts.constFind(*card.groupId);
            if (known == m_index->thumbnailLayouts.cend()) {
                const QHash<QString, GroupThumbnailLayout> layouts =
                    GroupThumbnailLayout::layouts(m_snapshot, {*card.groupId});
                std::optional<GroupThumbnailLayout> layout;
                if (const auto found = layouts.constFind(*card.groupId); found != layouts.cend())
                    layout = *found;
                // A host without a layout is stored as an empty optional, so it is not computed
                // again for its next card. The iterator is taken from the insertion because the
                // earlier one was the end of the hash.
                known = m_index->thumbnailLayouts.insert(*card.groupId, layout);
            }
            // A card without a tile falls through to its stored origin and its ordinary size.
            if (*known) {
                if (const auto tile = (*known)->cardFrames.constFind(card.id); tile != (*known)->cardFrames.cend())
                    return *tile;
            }
        }
    }
    return QRectF(origin, cardSize(card));
}

const QHash<QString, CardRecord> &DrawnFrames::cardsById() const
{
    // Copied only when asked for: a view applying a large snapshot never asks.
    if (!m_index->cardsById) {
        // The hash is created inside the optional and filled in place, so later calls find it set
        // and return the same object.
        QHash<QString, CardRecord> &cards = m_index->cardsById.emplace();
        cards.reserve(m_snapshot.cards.size());
        for (const CardRecord &card : m_snapshot.cards) {
            if (!cards.contains(card.id)) // the first of two with one id wins
                cards.insert(card.id, card);
        }
    }
    return *m_index->cardsById;
}

ReferenceSlot DrawnFrames::referenceSlot(QPointF point, const GroupRecord &block) const
{
    if (block.kind == GroupRecord::Kind::Plain)
        return {true, std::nullopt};
    const std::optional<FlowBlockLayout::Result> layout = flowLayoutResult(block);
    if (!layout || !block.blockConfig)
        return {false, std::nullopt};
    // A calendar's stages are derived from its settings, not read from the stored stage list.
    // Their order has to match the lanes of the layout, because the lane number indexes them
    // below.
    const QList<BlockConfig::Stage> stages = block.blockConfig->calendar
                                                 ? CalendarBlockStages::stages(*block.blockConfig->calendar)
                                                 : block.blockConfig->stages;
    const std::optional<int> lane = FlowBlockLayout::laneIndex(point, *layout);
    // Lane 0 stands before the first stage, so lane n maps to stage n - 1: with three stages, lane
    // 2 reads index 1, and lane 4 would run past the end. Lane 0, a point in no lane and a lane
    // beyond the stages are accepted without a slot, in calendar blocks too.
    if (!lane || *lane == 0 || *lane > stages.size())
        return {true, std::nullopt};
    QString slot = stages.at(*lane - 1).id;
    // Removed before the day check below, so "focus:abc" is tested and returned as "abc".
    slot.remove(QStringLiteral("focus:"));
    // A calendar lane whose slot does not parse as a day is refused, though the slot text is still
    // handed back.
    if (block.kind == GroupRecord::Kind::Calendar)
        return {CalendarDay::fromRawValue(slot).has_value(), slot};
    return {true, slot};
}

std::optional<FlowBlockLayout::Result> DrawnFrames::flowLayoutResult(const GroupRecord &group,
                                                                     const CanvasSnapshot &snapshot)
{
    return DrawnFrames(snapshot).flowLayoutResult(group);
}

QList<QRectF> DrawnFrames::directCardFrames(const QString &groupId, const CanvasSnapshot &snapshot)
{
    return DrawnFrames(snapshot).directCardFrames(groupId);
}

QRectF DrawnFrames::renderedCardFrame(const CardRecord &card, const CanvasSnapshot &snapshot)
{
    return DrawnFrames(snapshot).renderedCardFrame(card);
}

QHash<QString, CardRecord> DrawnFrames::cardsById(const CanvasSnapshot &snapshot)
{
    // The member returns a reference into the temporary's index; returning by value copies the
    // hash before the temporary is destroyed.
    return DrawnFrames(snapshot).cardsById();
}

ReferenceSlot DrawnFrames::referenceSlot(QPointF point, const GroupRecord &block, const CanvasSnapshot &snapshot)
{
    return DrawnFrames(snapshot).referenceSlot(point, block);
}

} // namespace zelvo
