/*
 * Turns one snapshot into the tables a view starts from, and holds the small helpers that work
 * those tables out. make() copies the snapshot into the result first and builds on that copy in
 * dependent steps: pending cards, frames, pending marks, visibility, stacking, group frames, then
 * the cards with their facts, order and indexes. serves() later tests whether a view's snapshot
 * still shares its storage with that copy. The layer order and the ghost label bounds are small
 * stateful structures that can go on changing after they are filled.
 */
#include "kit/canvas_view/canvas_attach_preparation.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/rendered_group_frame.h"
#include "kit/plan/pending_move_presentation.h"
#include "kit/plan/pending_semantics.h"

#include <algorithm>
#include <vector>

namespace zelvo {

void CanvasPendingLayerOrder::reset(std::vector<std::pair<double, QString>> ranked)
{
    // Puts both cursors back to 0 and drops the ids appended earlier; old cursors would skip or
    // misread entries of the new ranking.
    clear();
    m_ranked = std::move(ranked);
}

// Sorts a share only when the cursor reaches its end. With 5000 ranked ids the sorting happens at
// positions 0, 2048 and 4096, and the last share holds 904. Pairs compare by distance and then by
// id, so equal distances come out in id order.
QString CanvasPendingLayerOrder::next()
{
    Q_ASSERT(!atEnd());
    // With the ranked ids used up, the appended ones follow in the order they were added.
    if (m_next >= m_ranked.size())
        return m_added[m_addedNext++];
    if (m_next == m_sortedEnd) {
        // The nearest of those left come first, in order; the others stay behind them unsorted.
        const auto from = m_ranked.begin() + qsizetype(m_next);
        const size_t end = std::min(m_ranked.size(), m_next + rankedShare);
        const auto to = m_ranked.begin() + qsizetype(end);
        if (to != m_ranked.end())
            std::nth_element(from, to, m_ranked.end());
        std::sort(from, to);
        m_sortedEnd = end;
    }
    // The string is moved out and its entry left hollow. That does no harm, because the cursor has
    // passed it and later shares are sorted from the cursor on.
    return std::move(m_ranked[m_next++].second);
}

void CanvasGhostLabelBounds::add(const QString &cardId, QPointF corner)
{
    // A card added again gives up its old edges first, or they would stay counted with no card
    // standing there.
    remove(cardId);
    corners.insert(cardId, corner);
    ++lefts[corner.x()];
    ++bottoms[corner.y()];
}

void CanvasGhostLabelBounds::remove(const QString &cardId)
{
    const auto corner = corners.constFind(cardId);
    if (corner == corners.cend())
        return;
    // A key is erased when its count reaches zero, since left() and bottom() read just the first
    // and last keys. Two cards at left edge 10 give 10 a count of 2; after both are removed the
    // key is gone and left() moves on to the next edge, or to 0 when none is left.
    const auto forget = [](std::map<double, qsizetype> &counts, double at) {
        const auto count = counts.find(at);
        if (count != counts.end() && --count->second == 0)
            counts.erase(count);
    };
    forget(lefts, corner->x());
    forget(bottoms, corner->y());
    // Erased last: the iterator still supplies the edges to the two calls above.
    corners.erase(corner);
}

// Starts from what the group hierarchy hides, then adds the items that open calendar blocks leave
// unplaced. The frames must come from the same snapshot, as their cards and child groups are
// matched to it by id.
CanvasVisibility CanvasVisibility::of(const CanvasSnapshot &snapshot, const DrawnFrames &frames)
{
    CanvasVisibility shown;
    GroupHierarchy::RenderVisibility visibility = GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards);
    shown.hiddenGroupIds = std::move(visibility.hiddenGroupIds);
    shown.hiddenCardIds = std::move(visibility.hiddenCardIds);
    shown.thumbnailLayouts = GroupThumbnailLayout::layouts(snapshot, visibility.thumbnailHostIds);
    shown.thumbnailStackedGroupIds = std::move(visibility.thumbnailStackedGroupIds);

    // A calendar block shows only what its lanes place; the rest is listed in the day drawer.
    for (const GroupRecord &group : snapshot.groups) {
        if (group.kind != GroupRecord::Kind::Calendar || group.collapsed)
            continue;
        const std::optional<FlowBlockLayout::Result> result = frames.flowLayoutResult(group);
        // Without a layout result nothing is hidden on the block's account.
        if (!result)
            continue;
        // The item frames of all open calendar blocks go into one table.
        shown.calendarItemFrames.insert(result->itemFrames);
        for (const CardRecord *card : frames.directCards(group.id)) {
            if (!result->positions.contains(card->id))
                shown.hiddenCardIds.insert(card->id);
        }
        for (const GroupRecord *child : frames.childGroups(group.id)) {
            if (!result->positions.contains(child->id))
                shown.hiddenGroupIds.insert(child->id);
        }
    }
    return shown;
}

QHash<QString, int> canvasCardsPerRef(const CanvasSnapshot &snapshot)
{
    // A file without cards gets no entry, so readers bring their own default.
    QHash<QString, int> counts;
    counts.reserve(snapshot.refsById.size());
    for (const CardRecord &card : snapshot.cards)
        ++counts[card.fileRefId];
    return counts;
}

// Walking the list from its start is what keeps the places ascending. Loose cards are left out,
// and the places hold only while the list keeps its order.
QHash<QString, QList<qsizetype>> canvasCardPlacesByGroup(const QList<CardRecord> &cards)
{
    QHash<QString, QList<qsizetype>> places;
    for (qsizetype index = 0; index < cards.size(); ++index) {
        if (cards[index].groupId)
            places[*cards[index].groupId].append(index);
    }
    return places;
}

QSet<QString> canvasJoinedRefIds(const CanvasSnapshot &snapshot)
{
    QSet<QString> joined;
    for (const AssociationRecord &association : snapshot.associations) {
        joined.insert(association.fromRefId);
        joined.insert(association.toRefId);
    }
    for (const RelationGroupWithMembers &group : snapshot.relationGroups) {
        for (const RelationMemberRecord &member : group.members)
            joined.insert(member.refId);
    }
    return joined;
}

// Reaches one level down: the cards of a child group's own children are not among them.
QList<const CardRecord *> canvasMemberCards(const DrawnFrames &frames, const QString &groupId)
{
    QList<const CardRecord *> members = frames.directCards(groupId);
    for (const GroupRecord *child : frames.childGroups(groupId))
        members += frames.directCards(child->id);
    return members;
}

QRectF canvasDrawnGroupFrame(const GroupRecord &group, const DrawnFrames &frames,
                             const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts)
{
    return RenderedGroupFrame::frame(group, frames.childGroups(group.id), frames.directCardFrames(group.id),
                                     thumbnailLayouts);
}

CanvasCardFacts canvasCardFacts(const CardRecord &card, const FileRefRecord &ref, const GroupRecord *owner,
                                const QSet<QString> &statusCardIds, const QHash<QString, int> &cardsPerRef,
                                const QHash<QString, int> &spaceCountByRefId)
{
    // Filled by position, so the values must follow the field order of CanvasCardFacts. A file
    // missing from either count table counts as 1.
    return {statusCardIds.contains(card.id), owner && owner->kind == GroupRecord::Kind::Calendar,
            cardsPerRef.value(ref.id, 1), spaceCountByRefId.value(ref.id, 1)};
}

// Defined here, where DrawnFrames is a complete type; the header only declares it, and the
// unique_ptr needs the full type to destroy it.
CanvasAttachPreparation::CanvasAttachPreparation() = default;
CanvasAttachPreparation::~CanvasAttachPreparation() = default;

std::shared_ptr<CanvasAttachPreparation> CanvasAttachPreparation::make(const CanvasSnapshot &snapshot)
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<CanvasAttachPreparation> made(new CanvasAttachPreparation);
    CanvasAttachPreparation &ahead = *made;
    ahead.snapshot = snapshot;
    // Read through a const reference: iterating the non-const lists would detach them from the
    // caller's, after which serves() would no longer find them shared.
    const CanvasSnapshot &shared = ahead.snapshot;
    ahead.pendingCardIds = PendingSemantics::pendingCardIds(shared.cards, shared.groups, shared.refsById);
    ahead.frames = std::make_unique<DrawnFrames>(shared);
    ahead.cardsPerRef = canvasCardsPerRef(shared);

    // What the pending moves show: the counts on the groups, the marks on the cards.
    const PendingMovePresentation pending(std::vector<CardRecord>(shared.cards.cbegin(), shared.cards.cend()),
                                          std::vector<GroupRecord>(shared.groups.cbegin(), shared.groups.cend()),
                                          ahead.pendingCardIds);
    ahead.pendingCountsByGroupId = pending.pendingCountsByGroupId();
    ahead.statusCardIds = pending.statusCardIds();

    ahead.visibility = CanvasVisibility::of(shared, *ahead.frames);
    ahead.zIslandLayout = ahead.stacking.rebuild(shared.groups, shared.cards);
    const QSet<QString> joinedRefIds = canvasJoinedRefIds(shared);

    // Every group's frame and member count, as the application draws them.
    QHash<QString, const GroupRecord *> groupsById;
    groupsById.reserve(shared.groups.size());
    ahead.groupFrames.reserve(shared.groups.size());
    ahead.groupCardCounts.reserve(shared.groups.size());
    for (const GroupRecord &group : shared.groups) {
        // These pointers lead into the snapshot's group list and are used for the owner lookup
        // below.
        groupsById.insert(group.id, &group);
        ahead.groupFrames.insert(group.id, canvasDrawnGroupFrame(group, *ahead.frames, ahead.visibility.thumbnailLayouts));
        ahead.groupCardCounts.insert(group.id, int(canvasMemberCards(*ahead.frames, group.id).size()));
    }

    // Every card with a known file, where it is drawn, and the index of those frames.
    ahead.cards.reserve(shared.cards.size());
    ahead.order.reserve(size_t(shared.cards.size()));
    ahead.orderCentres.reserve(size_t(shared.cards.size()));
    QHash<QString, QRectF> indexed;
    indexed.reserve(shared.cards.size());
    for (qsizetype index = 0; index < shared.cards.size(); ++index) {
        const CardRecord &card = shared.cards[index];
        const auto ref = shared.refsById.constFind(card.fileRefId);
        // A card whose file is unknown gets no frame, order or index entry, yet it still counts in
        // its group, in the cards by file and for the ghost label.
        if (ref == shared.refsById.constEnd())
            continue;
        // A group id that the snapshot lacks gives a null owner, as for a loose card.
        const GroupRecord *owner = card.groupId ? groupsById.value(*card.groupId) : nullptr;
        const QRectF frame = ahead.frames->renderedCardFrame(card);
        ahead.cards.insert(card.id, {index, frame,
                                     canvasCardFacts(card, *ref, owner, ahead.statusCardIds, ahead.cardsPerRef,
                                                     shared.spaceCountByRefId)});
        indexed.insert(card.id, frame);
        // The 0 stands in until the distances are filled in. Entry n here and centre n below
        // belong to the same card, so the two must grow together.
        ahead.order.emplace_back(0, card.id);
        ahead.orderCentres.push_back(frame.center());
        if (joinedRefIds.contains(card.fileRefId))
            ahead.joinedCardIndexes.append(index);
    }
    // The loose cards at the heights their pending frames give (the view places those whose layers it builds again).
    for (const CardRecord &card : shared.cards) {
        if (card.groupId)
            continue;
        const auto pending = ahead.cards.constFind(card.id);
        const double height =
            pending != ahead.cards.cend() ? pending->frame.height() : CanvasLayout::defaultCardHeight;
        // The position comes from the record and the height from the frame: a card at (40, 100)
        // with a frame 150 high gives the corner (40, 250).
        ahead.ghostLabel.add(card.id, QPointF(card.x, card.y + height));
    }
    ahead.index.replaceAll(indexed);
    ahead.cardsByFile = CanvasCardsByFile::of(shared.cards);
    ahead.cardPlacesByGroup = canvasCardPlacesByGroup(shared.cards);
    return made;
}

std::shared_ptr<CanvasAttachPreparation> CanvasAttachPreparation::makeIfLarge(const CanvasSnapshot &snapshot)
{
    // At exactly 256 cards there is no preparation; it starts at 257.
    if (snapshot.cards.size() <= layersBuiltAtOnce)
        return {};
    return make(snapshot);
}

bool CanvasAttachPreparation::serves(const CanvasSnapshot &other, const QSet<QString> &pending) const
{
    // Sharing is a test of storage, not content, so an equal list that has been detached does not
    // serve. The pending ids are compared by value, and last, once the cheap tests have passed.
    return !taken && other.cards.isSharedWith(snapshot.cards) && other.groups.isSharedWith(snapshot.groups)
        && other.refsById.isSharedWith(snapshot.refsById)
        && other.spaceCountByRefId.isSharedWith(snapshot.spaceCountByRefId)
        && other.associations.isSharedWith(snapshot.associations)
        && other.relationGroups.isSharedWith(snapshot.relationGroups) && other.cards.size() == snapshot.cards.size()
        && pending == pendingCardIds;
}

} // namespace zelvo
