/*
 * Keeps the lines between files on the canvas in step with the snapshot, the selection, the hover
 * and moving cards. `applyAssociations` takes a snapshot in: it updates the indexes from file to
 * cards, then the counts, the manual edge layers and the relation clusters, and ends in
 * `refreshAssociationEdges`, which settles what shows and which cards are marked as peers. While
 * cards move, `updateAssociationGeometry` reroutes just the shown edges that touch them. The
 * indexes come first because the later steps look cards up in them. Serials and shared-list checks
 * decide whether a step may work on the changes alone or has to start over.
 */
#include "kit/canvas_view/association_edge_board.h"

#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/point_queries.h"

#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <limits>
#include <set>

namespace zelvo {

// A manual edge's layer and the scene item that paints it. The item paints through a raw pointer
// to the layer, and as members are destroyed in reverse order it goes first. `item` is null when
// the board has no content item.
struct AssociationEdgeBoard::EdgeEntry
{
    std::unique_ptr<AssociationEdgeLayer> layer;
    std::unique_ptr<LayerItem> item;
};

namespace {

bool dimmingStatus(FileRefRecord::Status status)
{
    return status == FileRefRecord::Status::Missing || status == FileRefRecord::Status::Excluded
        || status == FileRefRecord::Status::Trashed;
}

std::unique_ptr<LayerItem> itemFor(Layer *layer, std::function<void(QPainter &)> painter, QGraphicsItem *parent)
{
    // Without a parent no item is made. The layers are still placed, shown and routed, so the
    // board works without a scene and callers have to accept null.
    if (!parent)
        return nullptr;
    return std::make_unique<LayerItem>(layer, std::move(painter), 4, false, parent);
}

/// Whether both lists hold the same cards, in the same order, on the same files and at the same stacking.
bool edgeBoardSameFilesAndStacking(const QList<CardRecord> &before, const QList<CardRecord> &after)
{
    if (before.size() != after.size())
        return false;
    // Lists that share their storage are equal without a walk, so a snapshot that left its cards
    // alone costs one pointer comparison here.
    if (before.constData() == after.constData())
        return true;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const CardRecord &a = before[i];
        const CardRecord &b = after[i];
        if (a.zOrder != b.zOrder || a.id != b.id || a.fileRefId != b.fileRefId)
            return false;
    }
    return true;
}

/// The places of the cards whose file or stacking order differs between `before` and the snapshot's cards, read from
/// the snapshot's record changes alone (a look at each card they name, none at the others); none when those changes
/// are not against the snapshot `before` was indexed from (`indexedSerial`), or some card came, went or stands at
/// another place.
std::optional<QList<qsizetype>> edgeBoardCardsToldChanged(const QList<CardRecord> &before, quint64 indexedSerial,
                                                          const CanvasSnapshot &snapshot)
{
    const CanvasRecordChanges *changes = snapshot.recordChanges.get();
    const QList<CardRecord> &after = snapshot.cards;
    // Together these conditions show that a place in `before` and the same place in the snapshot
    // hold the same card. With none removed, as many matched as there were before, and equal
    // sizes, no room is left for a card that came. Any doubt gives no answer, and the caller then
    // compares the two lists itself.
    if (!changes || !changes->describes(snapshot, indexedSerial) || changes->cardsRealigned
        || !changes->removedCardIndexes.isEmpty() || changes->matchedCards != before.size()
        || before.size() != after.size())
        return std::nullopt;
    // Every card not named is the basis's record at the same place: its id, file and stacking are those indexed.
    QList<qsizetype> changed;
    for (const CanvasRecordChanges::CardVisit &visit : changes->cardVisits) {
        // A card now at 5 that stood at 4 means the places have shifted, and a list of places
        // would no longer describe the change.
        if (visit.index != visit.before || visit.index < 0 || visit.index >= after.size())
            return std::nullopt;
        const CardRecord &a = before[visit.index];
        const CardRecord &b = after[visit.index];
        if (a.id != b.id)
            return std::nullopt;
        // Other changes to a card, such as its position, are left out: the indexes by file hold
        // just the id, the file and the stacking order.
        if (a.zOrder != b.zOrder || a.fileRefId != b.fileRefId)
            changed.append(visit.index);
    }
    return changed;
}

} // namespace

AssociationEdgeBoard::AssociationEdgeBoard(CanvasHitState &state, CanvasSelection &selection,
                                           QGraphicsItem *contentItem)
    : m_state(state), m_selection(selection), m_contentItem(contentItem)
{
}

AssociationEdgeBoard::~AssociationEdgeBoard()
{
    // Items go before their layers: they read the layer while they live.
    for (auto &[id, entry] : m_edges)
        entry->item.reset();
    m_clusterItems.clear();
}

// The pointer is borrowed: the edge map owns the layer and drops it with the first snapshot that
// lacks the association. An unknown id gives null.
AssociationEdgeLayer *AssociationEdgeBoard::edgeLayer(const QString &associationId) const
{
    const auto found = m_edges.find(associationId);
    return found == m_edges.end() ? nullptr : found->second->layer.get();
}

// A file may lie on the canvas as several cards, and one of them has to stand for it. The hovered
// card and the selection go into that choice, so the answer may change with no new snapshot, and
// callers ask again on each layout instead of keeping it.
std::optional<QString> AssociationEdgeBoard::endCard(const QString &refId) const
{
    return CanvasPointQueries::associationCardId(m_state, m_assocCardIdsByRefId, refId, m_selection.hoveredCardId,
                                                 m_selection.selection());
}

bool AssociationEdgeBoard::isAssociationDimmed(const QString &fromRefId, const QString &toRefId) const
{
    // With no references held nothing is dimmed. Below, one end with a dimming status is enough,
    // and a file without a record does not dim its edge.
    if (!m_statusRefs)
        return false;
    const auto from = m_statusRefs->constFind(fromRefId);
    const auto to = m_statusRefs->constFind(toRefId);
    return (from != m_statusRefs->constEnd() && dimmingStatus(from->status))
        || (to != m_statusRefs->constEnd() && dimmingStatus(to->status));
}

void AssociationEdgeBoard::applyAssociations(const CanvasSnapshot &snapshot)
{
    m_associationsOrdered = snapshot.associations;
    m_associationsById.clear();
    for (const AssociationRecord &association : snapshot.associations) {
        // Of several records with the same id the first is kept here, while the ordered list keeps
        // them all.
        if (!m_associationsById.contains(association.id))
            m_associationsById.insert(association.id, association);
    }

    // Cards with the same ids, files and stacking give the same indexes by file; where only some cards changed
    // file or stacking, or some came or went at the end of the list, only those cards move in the indexes.
    QStringList reindexedCards;
    // The files whose card lists were altered one card at a time. After a full indexing this says
    // nothing about what changed, so `cardsIndexed` makes the later steps treat every file as
    // touched.
    QSet<QString> touchedRefs;
    bool cardsIndexed = false;
    // A snapshot that names its changes against the one indexed has only those cards looked at; a large space's
    // drop then costs no pass over every card.
    const std::optional<QList<qsizetype>> told =
        m_indexedCards ? edgeBoardCardsToldChanged(*m_indexedCards, m_indexedCardsSerial, snapshot) : std::nullopt;
    // An empty list is an answer, that no card changed file or stacking, and leaves the indexes
    // alone. No answer at all leads to the comparison of both lists below. If `reindexCards`
    // declines the named cards, everything is indexed anew.
    if (told) {
        if (!told->isEmpty()) {
            cardsIndexed = !reindexCards(*m_indexedCards, snapshot.cards, *told, reindexedCards, touchedRefs);
            if (cardsIndexed)
                indexCards(snapshot.cards);
        }
    } else if (!m_indexedCards || !edgeBoardSameFilesAndStacking(*m_indexedCards, snapshot.cards)) {
        cardsIndexed = !m_indexedCards
            || !reindexChangedCards(*m_indexedCards, snapshot.cards, reindexedCards, touchedRefs);
        if (cardsIndexed)
            indexCards(snapshot.cards);
    }
    // Moves on even when the indexes stayed as they were, as they are true of this snapshot too.
    // The next snapshot names its changes against this serial, and with an older one kept here it
    // would fall back on comparing the whole lists.
    m_indexedCardsSerial = snapshot.serial;
    // An offer serves the first snapshot after it only.
    m_offeredCardsByFile.reset();
    // The statuses are read from the snapshot's references, held here (shared, not copied): a snapshot with new
    // files costs no copy of every file's status.
    m_statusRefs = snapshot.refsById;
    // A previewed file whose last card is gone leaves the preview. `erase` returns the following
    // iterator, hence the loop without an increment.
    for (auto it = m_relatedFilesPreviewRefIds.begin(); it != m_relatedFilesPreviewRefIds.end();)
        it = m_assocCardIdsByRefId.contains(*it) ? std::next(it) : m_relatedFilesPreviewRefIds.erase(it);

    // Association counts per file, and the edges of each file for drag steps.
    QHash<QString, int> counts;
    m_manualEdgeIdsByRefId.clear();
    for (const AssociationRecord &association : std::as_const(m_associationsOrdered)) {
        // An association counts at both of its ends: links A–B and A–C give A 2, B 1 and C 1. The
        // edge ids are listed under both files as well, so that moving either end finds the edge.
        ++counts[association.fromRefId];
        ++counts[association.toRefId];
        m_manualEdgeIdsByRefId[association.fromRefId].append(association.id);
        m_manualEdgeIdsByRefId[association.toRefId].append(association.id);
    }
    applyAssociationCounts(counts, cardsIndexed, reindexedCards);

    // Edges that left the snapshot go before new ones are made. Those that stay keep their layer
    // and item, so a snapshot allocates for new ids alone.
    for (auto it = m_edges.begin(); it != m_edges.end();) {
        if (!m_associationsById.contains(it->first)) {
            it->second->item.reset();
            it = m_edges.erase(it);
        } else {
            ++it;
        }
    }
    for (const AssociationRecord &association : std::as_const(m_associationsOrdered)) {
        auto found = m_edges.find(association.id);
        if (found == m_edges.end()) {
            auto entry = std::make_unique<EdgeEntry>();
            entry->layer = std::make_unique<AssociationEdgeLayer>(association.id,
                                                                  AssociationEdgeLayer::LineStyle::Manual);
            // Nothing has routed a new edge yet, so it starts hidden. The refresh at the end of
            // this method shows and routes it if it is due.
            entry->layer->setHidden(true);
            AssociationEdgeLayer *raw = entry->layer.get();
            // The painter may keep the raw pointer: the entry owns layer and item together, and
            // moving the entry into the map moves neither object.
            entry->item = itemFor(raw, [raw](QPainter &painter) { raw->paint(painter); }, m_contentItem);
            found = m_edges.emplace(association.id, std::move(entry)).first;
        }
        placeAssociationEdgeLayer(*found->second->layer, association.fromRefId, association.toRefId);
    }

    // A snapshot read to follow the last one tells whether its relation groups are that one's.
    const bool relationGroupsKept = snapshot.recordChanges
        && snapshot.recordChanges->describes(snapshot, m_relationsAppliedSerial)
        && snapshot.recordChanges->relationGroupsKept;
    // Has to be asked before the marks below are reset: it reads the layer changes noted since the
    // last snapshot and the visibility counter stored then.
    const std::optional<VisibilityTouched> visibilityTouched = relationVisibilityTouched(cardsIndexed, touchedRefs);
    applyRelationGroups(snapshot.relationGroups, cardsIndexed ? nullptr : &touchedRefs, relationGroupsKept,
                        visibilityTouched ? &*visibilityTouched : nullptr);
    // From here on changes are counted against this snapshot: its serial, the visibility counter
    // as it stands now, and empty sets of changed layers.
    m_relationsAppliedSerial = snapshot.serial;
    m_relationsAppliedVisibilityChanges = Layer::cardLayerVisibilityChanges();
    m_relationLayersFollowed = true;
    m_layersChangedSinceRelations.clear();
    m_refsOfLayersChangedSinceRelations.clear();
    // Emptied so that the refresh gathers the peer cards again. It otherwise keeps them while the
    // same clusters are in focus, and the cards of those clusters may have changed with this
    // snapshot.
    m_peerBaseGroupIds.clear();
    m_peerBaseCardIds.clear();
    refreshAssociationEdges();
}

std::optional<AssociationEdgeBoard::VisibilityTouched>
AssociationEdgeBoard::relationVisibilityTouched(bool cardsIndexed, const QSet<QString> &touchedRefs) const
{
    // A file shows while one of its cards has a layer that is not hidden: only the files whose cards were indexed
    // again, or whose layers came or went, can have changed, while no card layer showed or hid.
    if (cardsIndexed || !m_relationLayersFollowed
        || m_relationsAppliedVisibilityChanges != Layer::cardLayerVisibilityChanges())
        return std::nullopt;
    VisibilityTouched touched;
    // These are pointers to sets owned by the caller and by the board, not copies, so the result
    // must be used before either set is changed or goes away.
    touched.held = {&touchedRefs, &m_refsOfLayersChangedSinceRelations};
    for (const QString &card : m_layersChangedSinceRelations) {
        // A card noted before it was indexed is traced to its file now. One that is still not in
        // the index adds nothing.
        if (const auto ref = m_assocRefIdByCardId.constFind(card); ref != m_assocRefIdByCardId.cend())
            touched.more.insert(*ref);
    }
    return touched;
}

QSet<QString> AssociationEdgeBoard::relationGroupsOfMembers(const VisibilityTouched &touched) const
{
    // Each set is walked or looked up in, whichever is the fewer: the files of a large space whose layers were all
    // built since are many more than the member files of its drawn groups.
    QSet<QString> groups;
    const auto collect = [&](const QSet<QString> &refs) {
        // With 5000 changed files and 40 member files the 40 are walked and looked up among the
        // 5000. With 3 changed files the 3 are looked up instead. Both ways find the same groups.
        if (refs.size() > m_relationGroupIdsByMemberRefId.size()) {
            for (auto it = m_relationGroupIdsByMemberRefId.cbegin(); it != m_relationGroupIdsByMemberRefId.cend();
                 ++it) {
                if (refs.contains(it.key())) {
                    for (const QString &groupId : *it)
                        groups.insert(groupId);
                }
            }
            return;
        }
        for (const QString &ref : refs) {
            if (const auto groupsOf = m_relationGroupIdsByMemberRefId.constFind(ref);
                groupsOf != m_relationGroupIdsByMemberRefId.cend()) {
                for (const QString &groupId : *groupsOf)
                    groups.insert(groupId);
            }
        }
    };
    for (const QSet<QString> *refs : touched.held)
        collect(*refs);
    collect(touched.more);
    return groups;
}

void AssociationEdgeBoard::indexRelationMembers(const QString &groupId, const QList<RelationMemberRecord> &members,
                                                bool add)
{
    for (const RelationMemberRecord &member : members) {
        // A group enters a file's list once even if two of its members name that file. Removal
        // matches this: for the second such member it finds the group already gone.
        if (add) {
            QStringList &groups = m_relationGroupIdsByMemberRefId[member.refId];
            if (!groups.contains(groupId))
                groups.append(groupId);
            continue;
        }
        const auto groups = m_relationGroupIdsByMemberRefId.find(member.refId);
        if (groups == m_relationGroupIdsByMemberRefId.end())
            continue;
        groups->removeOne(groupId);
        // Files without groups leave the index, so its size, which `relationGroupsOfMembers`
        // weighs against the number of changed files, counts just the files still in use.
        if (groups->isEmpty())
            m_relationGroupIdsByMemberRefId.erase(groups);
    }
}

bool AssociationEdgeBoard::isRefVisible(const QString &refId) const
{
    const auto cards = m_assocCardIdsByRefId.constFind(refId);
    if (cards == m_assocCardIdsByRefId.constEnd())
        return false;
    for (const QString &card : *cards) {
        const CardLayer *layer = m_state.cardLayers.value(card);
        if (layer && !layer->isHidden())
            return true;
    }
    return false;
}

QSet<QString> AssociationEdgeBoard::cardsOfRefs(const QSet<QString> &refIds) const
{
    // Takes every card of the files, hidden ones included, unlike `isRefVisible`, which asks for a
    // layer that shows.
    QSet<QString> cards;
    for (const QString &ref : refIds) {
        const auto found = m_assocCardIdsByRefId.constFind(ref);
        if (found == m_assocCardIdsByRefId.constEnd())
            continue;
        for (const QString &card : *found)
            cards.insert(card);
    }
    return cards;
}

// The optional arguments tell how much may be skipped. A null `touchedRefs` means any card list
// may have changed, so peer cards are gathered again. `recordsKept` spares comparing the records.
// A null `visibilityTouched` means the visible members of each kept group have to be read from the
// layers.
void AssociationEdgeBoard::applyRelationGroups(const QList<RelationGroupWithMembers> &groups,
                                              const QSet<QString> *touchedRefs, bool recordsKept,
                                              const VisibilityTouched *visibilityTouched)
{
    // Each asserted or confirmed group is a star over its visible members: a group whose record and visible
    // members are as last time keeps its edges, and its peer cards too unless the cards of those members changed.
    // Only the other groups are worked out again, so a snapshot costs in proportion to what changed in it.
    QStringList keptIds;
    QHash<QString, const RelationGroupWithMembers *> kept;
    for (const RelationGroupWithMembers &group : groups) {
        if (group.group.status == RelationGroupRecord::Status::Asserted
            || group.group.status == RelationGroupRecord::Status::Confirmed) {
            keptIds.append(group.group.id);
            // The map points into `groups`, so it is good for the length of this call.
            kept.insert(group.group.id, &group);
        }
    }
    bool changed = false;
    // The ids are compared as a list, not as a set: groups with equal natural keys are drawn in
    // the order they are given, so a mere reshuffle can change the drawing order.
    bool reorder = keptIds != m_relationClusterIds;
    for (auto it = m_relationClusters.begin(); it != m_relationClusters.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // The edges and members are read from the cluster itself, so the entries that hang on them
        // are undone before the cluster is erased.
        replaceClusterEdges(it.key(), it->edges, {});
        indexRelationMembers(it.key(), it->record.members, false);
        m_assertedMemberRefIdsByGroup.remove(it.key());
        m_clusterPeerCardIdsByGroup.remove(it.key());
        it = m_relationClusters.erase(it);
        changed = true;
    }
    // The groups one of whose member files' cards came, went, showed or hid (the index of a group kept below does not
    // change in the loop: only those whose record changed are indexed anew).
    const QSet<QString> membersTouched = visibilityTouched ? relationGroupsOfMembers(*visibilityTouched) : QSet<QString>();
    for (const QString &id : std::as_const(keptIds)) {
        const RelationGroupWithMembers &group = *kept.value(id);
        auto cluster = m_relationClusters.find(id);
        // A group without a cluster is new and has to be worked out, whatever `recordsKept` says.
        const bool recordKept = cluster != m_relationClusters.end() && (recordsKept || cluster->record == group);
        // The same members, none of whose cards came, went, showed or hid: the same visible members and peers.
        if (recordKept && visibilityTouched && !membersTouched.contains(id))
            continue;
        QSet<QString> visible;
        for (const RelationMemberRecord &member : group.members) {
            if (isRefVisible(member.refId))
                visible.insert(member.refId);
        }
        // Record and visible members are as before, so the star and its edges stand. The peer
        // cards may still differ, as when a member file gained a second card, and are gathered
        // again if one of these files was touched.
        if (recordKept && m_assertedMemberRefIdsByGroup.value(id) == visible) {
            if (!touchedRefs || touchedRefs->intersects(visible))
                m_clusterPeerCardIdsByGroup.insert(id, cardsOfRefs(visible));
            continue;
        }
        if (cluster == m_relationClusters.end()) {
            cluster = m_relationClusters.insert(id, RelationCluster());
        } else if (cluster->record.group.naturalKey != group.group.naturalKey) {
            reorder = true;
        }
        // The old members leave the reverse index before the new ones enter. The other way round,
        // a member in both lists would lose the entry it had just been given. A new cluster still
        // has an empty record, so the removal does nothing for it.
        if (!recordKept) {
            indexRelationMembers(id, cluster->record.members, false);
            indexRelationMembers(id, group.members, true);
            cluster->record = group;
        }
        QList<AssertedRelationEdge> edges = AssertedRelationEdgeProjection::edgesOf(group, visible);
        // Gets both lists, so the old edges must still be in the cluster at this point; they are
        // replaced on the next line. `visible` is likewise moved away last, once the edges and the
        // peer cards have been taken from it.
        replaceClusterEdges(id, cluster->edges, edges);
        cluster->edges = std::move(edges);
        m_clusterPeerCardIdsByGroup.insert(id, cardsOfRefs(visible));
        m_assertedMemberRefIdsByGroup.insert(id, std::move(visible));
        changed = true;
    }
    // `m_relationClusterIds` keeps the order in which the groups were given, for the comparison
    // with the next snapshot, and `m_relationClusterOrder` the order by natural key in which their
    // edges are listed.
    if (reorder) {
        m_relationClusterIds = keptIds;
        m_relationClusterOrder = keptIds;
        std::stable_sort(m_relationClusterOrder.begin(), m_relationClusterOrder.end(),
                         [&](const QString &a, const QString &b) {
                             return AssertedRelationEdgeProjection::drawnBefore(*kept.value(a), *kept.value(b));
                         });
    }
    if (changed || reorder) {
        // The flat list is the edges of the clusters end to end in drawing order, so one changed
        // cluster means joining it anew.
        m_assertedEdgesOrdered.clear();
        for (const QString &id : std::as_const(m_relationClusterOrder))
            m_assertedEdgesOrdered.append(m_relationClusters.value(id).edges);
    }
    // A group stays in the preview while it is asserted or confirmed, even when too few of its
    // members are visible to give an edge: its member set is kept, if need be empty.
    for (auto it = m_relatedFilesPreviewRelationGroupIds.begin(); it != m_relatedFilesPreviewRelationGroupIds.end();)
        it = m_assertedMemberRefIdsByGroup.contains(*it) ? std::next(it)
                                                         : m_relatedFilesPreviewRelationGroupIds.erase(it);
    // The keys are copied because detaching erases from the map. A build loses its layers when its
    // group is gone and also when fewer than two members are left visible, since both leave the
    // group without edges.
    const QStringList built = m_clusterBuilds.keys();
    for (const QString &group : built) {
        if (!m_assertedEdgesByGroup.contains(group))
            detachAssertedCluster(group);
    }
}

void AssociationEdgeBoard::replaceClusterEdges(const QString &groupId, const QList<AssertedRelationEdge> &before,
                                               const QList<AssertedRelationEdge> &after)
{
    // An edge that stays keeps its state: a kept cluster image still counts on what it says.
    QSet<QString> afterIds;
    for (const AssertedRelationEdge &edge : after)
        afterIds.insert(edge.id);
    for (const AssertedRelationEdge &edge : before) {
        if (!afterIds.contains(edge.id))
            m_assertedEdgeLayers.remove(edge.id);
        // The group is first taken off every file at an old edge's end and then entered for the
        // new edges below. From H–A and H–B to H–B alone, H, A and B are cleared and H and B
        // entered again, which leaves A out.
        for (const QString &ref : {edge.fromRefId, edge.toRefId}) {
            const auto groupsOfRef = m_assertedGroupIdsByRefId.find(ref);
            if (groupsOfRef == m_assertedGroupIdsByRefId.end())
                continue;
            groupsOfRef->remove(groupId);
            if (groupsOfRef->isEmpty())
                m_assertedGroupIdsByRefId.erase(groupsOfRef);
        }
    }
    for (const AssertedRelationEdge &edge : after) {
        // An edge id names group, hub and member, so a change of hub from A to B turns "G:A:B"
        // into "G:B:A". Such an edge gets a fresh state, hidden until a layout finds both of its
        // cards.
        if (!m_assertedEdgeLayers.contains(edge.id)) {
            m_assertedEdgeLayers.insert(edge.id, std::make_shared<AssertedEdgeState>(AssertedEdgeState{
                                                     edge.id, edge.groupId, edge.fromRefId, edge.toRefId}));
        }
        m_assertedGroupIdsByRefId[edge.fromRefId].insert(groupId);
        m_assertedGroupIdsByRefId[edge.toRefId].insert(groupId);
    }
    if (after.isEmpty())
        m_assertedEdgesByGroup.remove(groupId);
    else
        m_assertedEdgesByGroup.insert(groupId, after);
    // The cluster no longer counts as hidden, so the next hiding walks its new edges instead of
    // returning early.
    m_hiddenClusterGroups.remove(groupId);
    // The kept images show the edges they were built from: other edges need a new build, even where no card moved.
    if (const auto build = m_clusterBuilds.find(groupId); build != m_clusterBuilds.end() && before != after)
        build->clean = false;
}

// Held until the next snapshot is applied, which takes it up or drops it. A second offer before
// then replaces the first.
void AssociationEdgeBoard::offerCardsByFile(PreparedCanvasCardsByFile prepared)
{
    m_offeredCardsByFile = std::move(prepared);
}

void AssociationEdgeBoard::indexCards(const QList<CardRecord> &cards)
{
    // Indexes made ahead from these very cards (the list shared, so nothing changed since) are taken up as they are.
    std::optional<PreparedCanvasCardsByFile> offered = std::exchange(m_offeredCardsByFile, std::nullopt);
    // Shared storage proves the same content without comparing cards. An equal list that was built
    // separately is refused, and the indexes are made here.
    CanvasCardsByFile index = offered && offered->cards.isSharedWith(cards) && offered->cards.size() == cards.size()
        ? std::move(offered->index)
        : CanvasCardsByFile::of(cards);
    m_assocCardIdsByRefId = std::move(index.cardIdsByRefId);
    m_assocRefIdByCardId = std::move(index.refIdByCardId);
    m_assocZOrderByCardId = std::move(index.zOrderByCardId);
    m_multiPlacementRefCount = index.multiPlacementRefCount;
    m_multiPlacementPresent = m_multiPlacementRefCount > 0;
    // The list is kept as the basis that the next snapshot's cards are compared with, and that
    // tells under which file a changed card has to be removed.
    m_indexedCards = cards;
}

// Finds the changed places by comparison, for a snapshot that does not name them, and leaves the
// moving to `reindexCards`. False means the lists do not line up or too much changed, and the
// caller has to index anew.
bool AssociationEdgeBoard::reindexChangedCards(const QList<CardRecord> &before, const QList<CardRecord> &after,
                                               QStringList &reindexed, QSet<QString> &touchedRefs)
{
    // The lists must hold the same cards place by place, but for cards that came or went at the end; each id
    // once, as the indexes hold it.
    const qsizetype common = std::min(before.size(), after.size());
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < common; ++i) {
        const CardRecord &a = before[i];
        const CardRecord &b = after[i];
        if (a.id != b.id)
            return false;
        if (a.zOrder != b.zOrder || a.fileRefId != b.fileRefId)
            changed.append(i);
    }
    return reindexCards(before, after, changed, reindexed, touchedRefs);
}

// Each refusal comes before the first change to an index, so after false the indexes still match
// `before`. After true they match `after`, `reindexed` names the cards entered and `touchedRefs`
// the files they left or joined.
bool AssociationEdgeBoard::reindexCards(const QList<CardRecord> &before, const QList<CardRecord> &after,
                                        const QList<qsizetype> &changed, QStringList &reindexed,
                                        QSet<QString> &touchedRefs)
{
    // One list ends at this place, so cards either came or went at the end, not both. As for the
    // limit below: with 800 cards it is 64, as a sixteenth is just 50. With 3200 cards it is 200,
    // so 200 changes are still moved one by one and 201 are not.
    const qsizetype common = std::min(before.size(), after.size());
    // Many changed cards cost less sorted anew at once.
    if (changed.size() + std::abs(before.size() - after.size()) > std::max<qsizetype>(64, after.size() / 16))
        return false;
    // The indexes hold one entry per card id, so an id that comes twice among the new cards cannot
    // be entered card by card.
    QSet<QString> added;
    for (qsizetype i = common; i < after.size(); ++i) {
        const QString &id = after[i].id;
        if (added.contains(id))
            return false;
        added.insert(id);
    }
    QSet<QString> removed;
    for (qsizetype i = common; i < before.size(); ++i)
        removed.insert(before[i].id);
    // A new card whose id the index already knows would overwrite the entry of the card that has
    // it.
    for (const QString &id : std::as_const(added)) {
        if (m_assocRefIdByCardId.contains(id) && !removed.contains(id))
            return false;
    }
    // Must get the old record, as the card is listed under its old file. The number of files with
    // several cards falls when a list goes from 2 to 1. A list that goes from 1 to none was not
    // counted, and is erased so that asking whether a file has cards stays a plain lookup.
    const auto unindex = [this, &touchedRefs](const CardRecord &card) {
        touchedRefs.insert(card.fileRefId);
        const auto list = m_assocCardIdsByRefId.find(card.fileRefId);
        Q_ASSERT(list != m_assocCardIdsByRefId.end());
        if (list == m_assocCardIdsByRefId.end())
            return;
        const bool wasMany = list->size() > 1;
        list->removeOne(card.id);
        if (list->isEmpty())
            m_assocCardIdsByRefId.erase(list);
        else if (wasMany && list->size() == 1)
            --m_multiPlacementRefCount;
        m_assocRefIdByCardId.remove(card.id);
        m_assocZOrderByCardId.remove(card.id);
    };
    // The counterpart for the new record. The number of files with several cards rises when a list
    // reaches 2, not again at 3.
    const auto index = [this, &touchedRefs](const CardRecord &card) {
        touchedRefs.insert(card.fileRefId);
        // In front of the first card it stacks above: by stacking order, then by id, both descending.
        QStringList &list = m_assocCardIdsByRefId[card.fileRefId];
        // In a list stacked 9, 5, 2 a new card at 5 goes in front of the old 5 if its id is
        // greater, else between that one and the 2. A card below them all finds no place and goes
        // to the end.
        const auto place = std::find_if(list.begin(), list.end(), [&](const QString &other) {
            const qint64 z = m_assocZOrderByCardId.value(other);
            return card.zOrder != z ? card.zOrder > z : card.id > other;
        });
        list.insert(place, card.id);
        if (list.size() == 2)
            ++m_multiPlacementRefCount;
        m_assocRefIdByCardId.insert(card.id, card.fileRefId);
        m_assocZOrderByCardId.insert(card.id, card.zOrder);
    };
    for (qsizetype i = common; i < before.size(); ++i)
        unindex(before[i]);
    // Every changed card leaves under its old record before one is entered under its new one, so
    // an insertion compares with cards whose stored stacking is current.
    for (const qsizetype i : std::as_const(changed))
        unindex(before[i]);
    for (const qsizetype i : std::as_const(changed)) {
        index(after[i]);
        reindexed.append(after[i].id);
    }
    for (qsizetype i = common; i < after.size(); ++i) {
        index(after[i]);
        reindexed.append(after[i].id);
    }
    m_multiPlacementPresent = m_multiPlacementRefCount > 0;
    m_indexedCards = after;
    return true;
}

void AssociationEdgeBoard::tellAssociationCount(CardLayer &layer, int count)
{
    // Telling a layer that shows none that it has none would change nothing.
    if (count != 0 || !layer.showsNoAssociationCount())
        layer.applyAssociationCount(count);
}

void AssociationEdgeBoard::applyAssociationCounts(const QHash<QString, int> &counts, bool cardsIndexed,
                                                  const QStringList &reindexedCards)
{
    // The same layers, told last time, on cards of the same files: only the cards of files whose count changed
    // are told again, and the cards indexed again (one may now be on another file). Any other change tells every
    // layer, as each may show a count it was never told.
    if (!cardsIndexed && m_countedLayers && m_countedLayers->isSharedWith(m_state.cardLayers)) {
        // These are told whatever the counts did: a card moved from a file with 3 links to one
        // with none has to drop its 3 although neither file's count changed.
        for (const QString &card : reindexedCards) {
            if (CardLayer *layer = m_state.cardLayers.value(card))
                layer->applyAssociationCount(counts.value(m_assocRefIdByCardId.value(card)));
        }
        // The files whose count differs, looked for from both sides, as a file without links has
        // no entry. From {A: 2, B: 1} to {A: 3} the first loop finds A and the second finds B,
        // whose cards are then told 0.
        QSet<QString> changed;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (m_appliedCounts.value(it.key()) != *it)
                changed.insert(it.key());
        }
        for (auto it = m_appliedCounts.cbegin(); it != m_appliedCounts.cend(); ++it) {
            if (!counts.contains(it.key()))
                changed.insert(it.key());
        }
        for (const QString &ref : std::as_const(changed)) {
            for (const QString &card : m_assocCardIdsByRefId.value(ref)) {
                if (CardLayer *layer = m_state.cardLayers.value(card))
                    layer->applyAssociationCount(counts.value(ref));
            }
        }
        // Layers built since are told as every layer is told below.
        for (const QString &card : std::as_const(m_layersToCount)) {
            CardLayer *layer = m_state.cardLayers.value(card);
            if (!layer)
                continue;
            tellAssociationCount(*layer, counts.value(m_assocRefIdByCardId.value(card)));
        }
    } else {
        // Most files have no link: a layer that holds no count and shows no pill is left as it is when it has
        // none now (telling it none would change nothing), whether it is new or was told before. So only the
        // layers that show something are looked up here, and those of the linked files below: a space of many
        // cards and few links is not looked up card by card.
        for (auto it = m_state.cardLayers.cbegin(); it != m_state.cardLayers.cend(); ++it) {
            if (it.value() && !it.value()->showsNoAssociationCount())
                it.value()->applyAssociationCount(counts.value(m_assocRefIdByCardId.value(it.key())));
        }
        // The other half: layers that show nothing although their file has links now. A linked
        // file without a card has no list and is passed over.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (*it == 0)
                continue;
            for (const QString &card : m_assocCardIdsByRefId.value(it.key())) {
                CardLayer *layer = m_state.cardLayers.value(card);
                if (layer && layer->showsNoAssociationCount())
                    layer->applyAssociationCount(*it);
            }
        }
        // A shared copy of the hash. As long as it still shares its storage with the live one, no
        // layer has come or gone, and the next snapshot may tell just the changed files.
        m_countedLayers = m_state.cardLayers;
    }
    m_layersToCount.clear();
    m_appliedCounts = counts;
}

// Lets go of the copy of the layer hash, because a shared hash is copied in full at its first
// write. The answer has to be worked out before the reset: whether the counts told so far covered
// these very layers. It is what `noteCardLayersChanged` takes as `countsKept`.
bool AssociationEdgeBoard::releaseCountedLayers(const QHash<QString, CardLayer *> &layers)
{
    const bool kept = m_countedLayers && m_countedLayers->isSharedWith(layers);
    m_countedLayers.reset();
    return kept;
}

void AssociationEdgeBoard::noteCardLayersChanged(bool countsKept, const QSet<QString> &cardIds)
{
    // The cards indexed already are settled now, as the layers come (a large space's layers come a slice at a
    // time): their files join those whose visibility may have changed, and their new layers are told the counts in
    // force. A later snapshot re-counts the files whose counts change and tells the cards it re-indexes, as it would
    // have told these layers. Cards not indexed yet wait for the next snapshot.
    for (const QString &card : cardIds) {
        const auto ref = m_assocRefIdByCardId.constFind(card);
        if (ref == m_assocRefIdByCardId.cend()) {
            // Remembered by card id, as the file is not known yet. `relationVisibilityTouched`
            // looks the file up once the next snapshot has indexed the card.
            m_layersChangedSinceRelations.insert(card);
            if (countsKept)
                m_layersToCount.insert(card);
            continue;
        }
        // Noted whether or not the counts were kept, because the visibility of relation members
        // hangs on the layers alone.
        m_refsOfLayersChangedSinceRelations.insert(*ref);
        if (!countsKept)
            continue;
        if (CardLayer *layer = m_state.cardLayers.value(card))
            tellAssociationCount(*layer, m_appliedCounts.value(*ref));
    }
    // The copy of the layers is not renewed in this case. Once released it stays empty, and the
    // next count takes the path that looks at every layer, so no separate list of layers to tell
    // is needed.
    if (!countsKept) {
        m_layersToCount.clear();
        return;
    }
    // The named layers are told or listed by now, so the hash as it stands counts as covered, and
    // the next snapshot can again work on the changed files alone.
    m_countedLayers = m_state.cardLayers;
}

void AssociationEdgeBoard::placeAssociationEdgeLayer(AssociationEdgeLayer &layer, const QString &fromRefId,
                                                     const QString &toRefId)
{
    placeAssociationEdgeLayerBetween(layer, endCard(fromRefId), endCard(toRefId));
}

void AssociationEdgeBoard::placeAssociationEdgeLayerBetween(AssociationEdgeLayer &layer,
                                                            const std::optional<QString> &from,
                                                            const std::optional<QString> &to)
{
    // Stays empty when an end has no card, or when the stacking gives no depth for the pair.
    std::optional<double> depth;
    if (from && to)
        depth = m_state.stacking().intraIslandEdgeZPosition(*from, *to);
    // Within one island the edge lies among that island's layers; across islands below every group and card.
    layer.setZPosition(depth.value_or(edgeContainerZ));
}

double AssociationEdgeBoard::edgeDepth(const AssociationEdgeLayer &edge) const
{
    return edge.zPosition();
}

// Both cards must have a layer: the pointers are followed without a test, and the callers check
// them first. The frames are read anew at each call, which is how a moving card pulls its edges
// along.
void AssociationEdgeBoard::routeEdge(AssociationEdgeLayer &layer, const AssociationRecord &association,
                                     const QString &fromCard, const QString &toCard)
{
    layer.update(CanvasHitTest::hitFrame(*m_state.cardLayer(fromCard)),
                 CanvasHitTest::hitFrame(*m_state.cardLayer(toCard)), association.label, association.direction,
                 isAssociationDimmed(association.fromRefId, association.toRefId),
                 m_selectedAssociationId == association.id);
}

// Derives everything from the current state, so it can follow any change of selection, hover,
// preview or snapshot. It first finds the files in focus, then shows or hides the manual edges,
// then the clusters, and gathers on the way the cards to mark as peers.
void AssociationEdgeBoard::refreshAssociationEdges()
{
    if (isRetired)
        return;
    if (reenterInAppearance(appearanceHost, [this] { refreshAssociationEdges(); }))
        return;
    // Counted past the re-entry, so one refresh counts once whichever look it was called in.
    ++m_refreshCount;
    // The files of the selected cards and of the hovered one. A card not indexed yet adds nothing,
    // and two selected cards of one file count as one.
    QSet<QString> focus;
    for (const QString &card : m_selection.selection()) {
        const auto ref = m_assocRefIdByCardId.constFind(card);
        if (ref != m_assocRefIdByCardId.constEnd())
            focus.insert(*ref);
    }
    if (m_selection.hoveredCardId) {
        const auto ref = m_assocRefIdByCardId.constFind(*m_selection.hoveredCardId);
        if (ref != m_assocRefIdByCardId.constEnd())
            focus.insert(*ref);
    }
    QSet<QString> peers;
    // The cards of previewed files are peers whether or not an edge leads to them.
    for (const QString &ref : std::as_const(m_relatedFilesPreviewRefIds)) {
        for (const QString &card : m_assocCardIdsByRefId.value(ref))
            peers.insert(card);
    }
    for (const AssociationRecord &association : std::as_const(m_associationsOrdered)) {
        AssociationEdgeLayer *layer = edgeLayer(association.id);
        if (!layer)
            continue;
        const std::optional<QString> from = endCard(association.fromRefId);
        const std::optional<QString> to = endCard(association.toRefId);
        const CardLayer *fromLayer = from ? m_state.cardLayer(*from) : nullptr;
        const CardLayer *toLayer = to ? m_state.cardLayer(*to) : nullptr;
        // An edge with a missing or hidden end stays out of sight even when it is selected or all
        // associations are to show.
        if (!fromLayer || !toLayer || fromLayer->isHidden() || toLayer->isHidden()) {
            layer->setHidden(true);
            continue;
        }
        const bool selected = m_selectedAssociationId == association.id;
        const bool involved = focus.contains(association.fromRefId) || focus.contains(association.toRefId);
        layer->setHidden(!(m_showAllAssociations || involved || selected));
        // The depth is set for hidden edges as well, while the routing below is left to those that
        // show.
        placeAssociationEdgeLayerBetween(*layer, from, to);
        if (layer->isHidden())
            continue;
        routeEdge(*layer, association, *from, *to);
        // The far ends of links in focus become peers: with A in focus and a link A–B, all cards
        // of B are marked and those of A are not. While all associations show, the links add no
        // peers.
        if (involved && !m_showAllAssociations) {
            for (const QString &ref : {association.fromRefId, association.toRefId}) {
                if (focus.contains(ref))
                    continue;
                for (const QString &card : m_assocCardIdsByRefId.value(ref))
                    peers.insert(card);
            }
        }
    }

    QSet<QString> focusClusters;
    if (!focus.isEmpty()) {
        // The sets hold visible members, so a cluster comes into focus through a file that shows,
        // and also when that file is the group's sole visible one and the group has no edge.
        for (auto it = m_assertedMemberRefIdsByGroup.cbegin(); it != m_assertedMemberRefIdsByGroup.cend(); ++it) {
            if (it->intersects(focus))
                focusClusters.insert(it.key());
        }
    }
    // A cluster shows because it is previewed or because it has a member in focus. Only the second
    // kind adds peers below, and only if at least one of its edges could be laid out.
    const QSet<QString> shown = m_relatedFilesPreviewRelationGroupIds | focusClusters;
    // Only a cluster laid out reads which cards are on their way: with none shown the animating cards go unvisited.
    const QSet<QString> animating = shown.isEmpty() ? QSet<QString>() : CanvasHitTest::liveAnimatingCardIds(m_state);
    QSet<QString> peerClusters;
    for (auto it = m_assertedEdgesByGroup.cbegin(); it != m_assertedEdgesByGroup.cend(); ++it) {
        if (!shown.contains(it.key())) {
            hideAssertedCluster(it.key(), *it);
        } else if (layoutAssertedCluster(it.key(), *it, animating, {}) && focusClusters.contains(it.key())) {
            peerClusters.insert(it.key());
        }
    }
    // The member cards of the clusters in focus are gathered anew when that set of clusters
    // changes. Moving the hover from one member to another of the same cluster reuses them.
    if (!peerClusters.isEmpty() && peerClusters != m_peerBaseGroupIds) {
        m_peerBaseGroupIds = peerClusters;
        m_peerBaseCardIds.clear();
        for (const QString &group : std::as_const(peerClusters))
            m_peerBaseCardIds.unite(m_clusterPeerCardIdsByGroup.value(group));
    }
    if (!peerClusters.isEmpty()) {
        peers.unite(m_peerBaseCardIds);
        // The gathered cards include those of the files in focus. They are taken out of this
        // call's set and not out of the kept one, because the next hover may put another member in
        // focus.
        for (const QString &ref : std::as_const(focus)) {
            for (const QString &card : m_assocCardIdsByRefId.value(ref))
                peers.remove(card);
        }
    }
    applyPeers(peers);
}

// Touches just the cards whose mark changes: from {a, b} to {b, c}, a is unmarked, c is marked and
// b is left alone. A card without a layer is passed over.
void AssociationEdgeBoard::applyPeers(const QSet<QString> &peers)
{
    for (const QString &id : m_peerHighlightedCardIds - peers) {
        if (CardLayer *layer = m_state.cardLayer(id))
            layer->setAssociationPeer(false);
    }
    for (const QString &id : peers - m_peerHighlightedCardIds) {
        if (CardLayer *layer = m_state.cardLayer(id))
            layer->setAssociationPeer(true);
    }
    m_peerHighlightedCardIds = peers;
}

void AssociationEdgeBoard::setShowAllAssociations(bool on)
{
    if (on == m_showAllAssociations)
        return;
    m_showAllAssociations = on;
    refreshAssociationEdges();
}

void AssociationEdgeBoard::setAssociationSelection(const std::optional<QString> &associationId)
{
    if (associationId == m_selectedAssociationId)
        return;
    m_selectedAssociationId = associationId;
    refreshAssociationEdges();
}

void AssociationEdgeBoard::setRelatedFilesPreview(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds)
{
    // Unknown files and groups are dropped before the comparison, so asking for nothing but
    // unknown ones does not cause a refresh when the preview is empty already. They are not
    // remembered either: a file that gets its first card later has to be asked for again.
    QSet<QString> refs;
    for (const QString &ref : refIds) {
        if (m_assocCardIdsByRefId.contains(ref))
            refs.insert(ref);
    }
    QSet<QString> groups;
    for (const QString &group : relationGroupIds) {
        if (m_assertedMemberRefIdsByGroup.contains(group))
            groups.insert(group);
    }
    if (refs == m_relatedFilesPreviewRefIds && groups == m_relatedFilesPreviewRelationGroupIds)
        return;
    m_relatedFilesPreviewRefIds = refs;
    m_relatedFilesPreviewRelationGroupIds = groups;
    refreshAssociationEdges();
}

// The step for moving cards. It does not decide which manual edges show: hidden ones are skipped,
// and the next refresh routes them if it shows them. Clusters keep the edges that did not move and
// have the others drawn separately.
void AssociationEdgeBoard::updateAssociationGeometry(const QSet<QString> &movedCardIds)
{
    if (isRetired)
        return;
    if (reenterInAppearance(appearanceHost, [this, movedCardIds] { updateAssociationGeometry(movedCardIds); }))
        return;
    QSet<QString> movedRefs;
    for (const QString &card : movedCardIds) {
        const auto ref = m_assocRefIdByCardId.constFind(card);
        if (ref != m_assocRefIdByCardId.constEnd())
            movedRefs.insert(*ref);
    }
    // Emptied before the early return, so the log speaks of the latest call even when that call
    // moved no indexed card.
    m_lastRerouted.clear();
    if (movedRefs.isEmpty())
        return;
    const QSet<QString> animating = CanvasHitTest::liveAnimatingCardIds(m_state);
    QSet<QString> edgeIds;
    for (const QString &ref : std::as_const(movedRefs)) {
        for (const QString &id : m_manualEdgeIdsByRefId.value(ref))
            edgeIds.insert(id);
    }
    // In snapshot order, so the log (and the drawing order of equal depths) is stable.
    for (const AssociationRecord &association : std::as_const(m_associationsOrdered)) {
        if (!edgeIds.contains(association.id) || m_associationsById.value(association.id).id != association.id)
            continue;
        // Taken out once seen, so a second record with the same id is not routed again.
        edgeIds.remove(association.id);
        AssociationEdgeLayer *layer = edgeLayer(association.id);
        if (!layer || layer->isHidden())
            continue;
        const std::optional<QString> from = endCard(association.fromRefId);
        const std::optional<QString> to = endCard(association.toRefId);
        if (!from || !to || !m_state.cardLayer(*from) || !m_state.cardLayer(*to))
            continue;
        routeEdge(*layer, association, *from, *to);
        m_lastRerouted.append(association.id);
    }
    QSet<QString> groups;
    for (const QString &ref : std::as_const(movedRefs))
        groups.unite(m_assertedGroupIdsByRefId.value(ref));
    for (const QString &group : std::as_const(groups)) {
        const auto build = m_clusterBuilds.constFind(group);
        const QList<AssertedRelationEdge> edges = m_assertedEdgesByGroup.value(group);
        // A cluster that is hidden or was not built yet costs nothing here; it is laid out from
        // the current frames when a refresh shows it.
        if (build == m_clusterBuilds.constEnd() || !build->visible || edges.isEmpty())
            continue;
        // The edges with a moved end. In a star with hub H and members A, B and C, moving A makes
        // H–A dynamic, while moving H makes all three so.
        QSet<QString> dynamic;
        for (const AssertedRelationEdge &edge : edges) {
            if (movedRefs.contains(edge.fromRefId) || movedRefs.contains(edge.toRefId))
                dynamic.insert(edge.id);
        }
        // The first step of a move splits the cluster into resting and moving edges, which takes a
        // full layout. Later steps with the same moving edges replace just those segments. Another
        // set of moved cards splits it anew.
        if (dynamic == build->dynamicEdgeIds)
            updateAssertedClusterDynamic(group, edges, animating, dynamic);
        else
            layoutAssertedCluster(group, edges, animating, dynamic);
    }
}

bool AssociationEdgeBoard::isAssociationEdgeOccluded(const AssociationEdgeLayer &edge, QPointF point)
{
    const double depth = edgeDepth(edge);
    const QSet<QString> live = CanvasHitTest::liveAnimatingCardIds(m_state);
    // Animating cards are candidates wherever the index has them, and each candidate's frame is
    // tested against the point again below, for those with the live flag set.
    QSet<QString> candidates = live;
    for (const QString &id : m_state.index().idsContaining(point))
        candidates.insert(id);
    for (const QString &id : std::as_const(candidates)) {
        const CardLayer *card = m_state.cardLayer(id);
        // A card covers the edge if it lies strictly above it and can be seen: one at the edge's
        // own depth, or with no opacity, lets the point through to the edge.
        if (card && !card->isHidden() && card->opacity() != 0 && card->zPosition() > depth
            && CanvasHitTest::cardFrame(*card, live.contains(id)).contains(point))
            return true;
    }
    // Groups are not looked up by point but tested one by one, so this costs a pass over the
    // groups for each edge asked about.
    for (const GroupLayer *group : std::as_const(m_state.groupLayers)) {
        if (group && !group->isHidden() && group->zPosition() > depth
            && CanvasHitTest::hitFrame(*group).contains(point))
            return true;
    }
    return false;
}

std::optional<QString> AssociationEdgeBoard::associationEdgeId(QPointF point)
{
    std::optional<QString> best;
    double bestDepth = -std::numeric_limits<double>::infinity();
    for (const AssociationRecord &association : std::as_const(m_associationsOrdered)) {
        const AssociationEdgeLayer *layer = edgeLayer(association.id);
        // The occlusion test stands last because it is the costly one: it runs just for a shown
        // edge that the point really touches.
        if (!layer || layer->isHidden() || !layer->contains(point) || isAssociationEdgeOccluded(*layer, point))
            continue;
        const double depth = edgeDepth(*layer);
        // Among equal depths the later association wins: it is drawn on top.
        if (depth >= bestDepth) {
            best = association.id;
            bestDepth = depth;
        }
    }
    return best;
}

void AssociationEdgeBoard::clearHover(bool refreshEdges, bool clearGroup)
{
    if (clearGroup)
        updateGroupHover(std::nullopt);
    if (const std::optional<QString> hovered = m_selection.hoveredCardId) {
        // A selected card keeps its look when the pointer leaves it.
        if (CardLayer *layer = m_state.cardLayer(*hovered); layer && !m_selection.selection().contains(*hovered))
            m_selection.setCardInteraction(*layer, CardLayer::InteractionState::Normal);
    }
    // Reset before the refresh, which counts the hovered card as in focus. Left set, it would keep
    // that card's links showing.
    m_selection.hoveredCardId.reset();
    if (refreshEdges)
        refreshAssociationEdges();
}

// The old group is switched off before the new one is switched on, so one group at most is marked.
// The id is recorded even if the group has no layer, and no id just ends the hover.
void AssociationEdgeBoard::updateGroupHover(const std::optional<QString> &groupId)
{
    if (groupId == m_hoveredGroupId)
        return;
    if (m_hoveredGroupId) {
        if (GroupLayer *layer = m_state.groupLayer(*m_hoveredGroupId))
            layer->setHovered(false);
    }
    m_hoveredGroupId = groupId;
    if (groupId) {
        if (GroupLayer *layer = m_state.groupLayer(*groupId))
            layer->setHovered(true);
    }
}

// Clusters -----------------------------------------------------------------------------------------------------------

std::optional<std::pair<AssertedEdgeSegment, std::optional<double>>> AssociationEdgeBoard::assertedEdgeSegment(
    const AssertedRelationEdge &edge, const QSet<QString> &animating)
{
    const std::optional<QString> from = endCard(edge.fromRefId);
    const std::optional<QString> to = endCard(edge.toRefId);
    if (!from || !to)
        return std::nullopt;
    const CardLayer *fromLayer = m_state.cardLayer(*from);
    const CardLayer *toLayer = m_state.cardLayer(*to);
    if (!fromLayer || !toLayer || fromLayer->isHidden() || toLayer->isHidden())
        return std::nullopt;
    // A card on its way is measured by its hit frame and a resting one by its model frame, so
    // callers must pass the animating cards as they are now.
    const QRectF fromRect = animating.contains(*from) ? CanvasHitTest::hitFrame(*fromLayer) : fromLayer->modelFrame();
    const QRectF toRect = animating.contains(*to) ? CanvasHitTest::hitFrame(*toLayer) : toLayer->modelFrame();
    // Each anchor aims at the centre of the other card, so moving one card can shift both ends of
    // the curve, and the whole segment is worked out again.
    const QPointF p0 = AssociationEdgeLayer::anchor(fromRect, toRect.center());
    const QPointF p3 = AssociationEdgeLayer::anchor(toRect, fromRect.center());
    const auto [c1, c2] = AssociationEdgeLayer::bezierControls(p0, p3);
    // The second value is the depth inside an island the two cards share. Empty stands for an edge
    // across islands, and the callers sort the segments into layers by it.
    return std::pair{AssertedEdgeSegment{p0, c1, c2, p3, isAssociationDimmed(edge.fromRefId, edge.toRefId)},
                     m_state.stacking().intraIslandEdgeZPosition(*from, *to)};
}

// The item is kept apart from the layer, under the layer's address. Whoever gives up a layer has
// to erase its item first, or the item would go on painting through a pointer to a layer that is
// gone.
std::shared_ptr<AssertedClusterEdgeLayer> AssociationEdgeBoard::makeClusterLayer(const QString &groupId)
{
    auto layer = std::make_shared<AssertedClusterEdgeLayer>(groupId, nullptr, clusterScheduler);
    AssertedClusterEdgeLayer *raw = layer.get();
    if (auto item = itemFor(raw, [raw](QPainter &painter) { raw->paint(painter); }, m_contentItem))
        m_clusterItems.emplace(raw, std::move(item));
    return layer;
}

void AssociationEdgeBoard::placeAssertedClusterLayer(AssertedClusterEdgeLayer &layer, const Bucket &bucket)
{
    // Across islands the cluster lies at the bottom of the edge container, below the association edges there.
    layer.setZPosition(bucket.intraIslandZ ? *bucket.intraIslandZ : edgeContainerZ - 0.001);
    layer.setHidden(false);
}

void AssociationEdgeBoard::showClusterLayer(AssertedClusterEdgeLayer &layer, const Bucket &bucket)
{
    // Rendering comes last, so that it meets the current look, depth and viewport. Without a
    // viewport provider the layer's own setting stays as it is.
    layer.applyAppearance();
    placeAssertedClusterLayer(layer, bucket);
    if (viewport)
        layer.viewport = viewport();
    layer.renderIfNeeded();
}

// Shows the cluster, from its kept layers where they still hold and from new segments otherwise.
// Edges in `dynamicEdgeIds` go into a separate list that later steps of a move can replace.
// Returns whether any edge could be drawn.
bool AssociationEdgeBoard::layoutAssertedCluster(const QString &groupId, const QList<AssertedRelationEdge> &edges,
                                                 const QSet<QString> &animating, const QSet<QString> &dynamicEdgeIds)
{
    // The operation handed to `reenterInAppearance` returns nothing, so the inner call's answer is
    // carried out through this variable.
    bool result = false;
    if (reenterInAppearance(appearanceHost, [&] {
            result = layoutAssertedCluster(groupId, edges, animating, dynamicEdgeIds);
        }))
        return result;
    m_hiddenClusterGroups.remove(groupId);
    const auto existing = m_clusterBuilds.find(groupId);
    // The kept layers may be used if nothing moves now or did when they were built, their edges
    // are the same and the index is at the generation they were built at. With a file that lies on
    // several cards they are not used, because hover and selection may choose another end card
    // without a new generation.
    if (existing != m_clusterBuilds.end() && dynamicEdgeIds.isEmpty() && animating.isEmpty() && existing->clean
        && existing->dynamicEdgeIds.isEmpty() && existing->generation == m_state.index().generation
        && !existing->layers.empty() && !m_multiPlacementPresent) {
        // Unchanged: re-attach the kept layers; the images decide for themselves whether the viewport needs more.
        if (!existing->visible) {
            // Hiding marked every edge of the cluster as hidden. What was visible and dimmed is
            // read back from the build, without measuring a card.
            for (const AssertedRelationEdge &edge : edges) {
                if (const auto state = m_assertedEdgeLayers.value(edge.id)) {
                    state->isHidden = !existing->visibleEdgeIds.contains(edge.id);
                    state->dimmed = existing->dimmedEdgeIds.contains(edge.id);
                }
            }
            existing->visible = true;
        }
        for (const auto &[bucket, layer] : existing->layers)
            showClusterLayer(*layer, bucket);
        return !existing->visibleEdgeIds.isEmpty();
    }

    // Segments are sorted by depth because a layer has one depth. Edges of equal depth inside an
    // island share a layer, and those across islands, which have no depth, share another.
    std::map<Bucket, QList<AssertedEdgeSegment>> statics, dynamics;
    QSet<QString> visibleIds, dimmedIds;
    for (const AssertedRelationEdge &edge : edges) {
        const auto state = m_assertedEdgeLayers.value(edge.id);
        if (!state)
            continue;
        const auto segment = assertedEdgeSegment(edge, animating);
        // An edge that cannot be drawn is marked hidden and left out of the build, while the other
        // edges of the star still show.
        if (!segment) {
            state->isHidden = true;
            continue;
        }
        state->isHidden = false;
        state->dimmed = segment->first.dimmed;
        visibleIds.insert(edge.id);
        if (segment->first.dimmed)
            dimmedIds.insert(edge.id);
        (dynamicEdgeIds.contains(edge.id) ? dynamics : statics)[Bucket{segment->second}].append(segment->first);
    }
    // A copy, because the entry is replaced at the end. It shares the layers, so those that are
    // not taken over stay alive until the method returns.
    ClusterBuild old = existing != m_clusterBuilds.end() ? *existing : ClusterBuild();
    ClusterBuild build;
    // Layers at a depth still in use are taken over. For the others the item goes now, while the
    // old build still keeps the layer alive.
    for (const auto &[bucket, layer] : old.layers) {
        if (!statics.count(bucket) && !dynamics.count(bucket)) {
            m_clusterItems.erase(layer.get());
            continue;
        }
        build.layers.emplace(bucket, layer);
    }
    std::set<Bucket> needed;
    for (const auto &[bucket, list] : statics)
        needed.insert(bucket);
    for (const auto &[bucket, list] : dynamics)
        needed.insert(bucket);
    for (const Bucket &bucket : needed) {
        // A depth without a layer yet gets an empty pointer here, which the next lines fill.
        auto &layer = build.layers[bucket];
        if (!layer)
            layer = makeClusterLayer(groupId);
        layer->applyAppearance();
        // Both lists are set even where one is empty, so a layer taken over shows nothing left
        // from its last use.
        layer->setStaticSegments(statics.count(bucket) ? statics[bucket] : QList<AssertedEdgeSegment>());
        layer->setDynamicSegments(dynamics.count(bucket) ? dynamics[bucket] : QList<AssertedEdgeSegment>());
        showClusterLayer(*layer, bucket);
    }
    build.visible = !visibleIds.isEmpty();
    build.generation = m_state.index().generation;
    // Built while a card was on its way, or with edges set apart, the segments are those of a
    // passing moment: such a build is not re-attached, and the next refresh that shows the cluster
    // lays it out again.
    build.clean = animating.isEmpty() && dynamicEdgeIds.isEmpty();
    build.dynamicEdgeIds = dynamicEdgeIds;
    build.visibleEdgeIds = visibleIds;
    build.dimmedEdgeIds = dimmedIds;
    m_clusterBuilds.insert(groupId, build);
    return !visibleIds.isEmpty();
}

// The cheap step of a move: resting segments are not touched. It needs a build whose dynamic edges
// are exactly these, which the caller checks. Otherwise a newly moved edge would show twice, once
// at its old place among the resting ones.
void AssociationEdgeBoard::updateAssertedClusterDynamic(const QString &groupId,
                                                        const QList<AssertedRelationEdge> &edges,
                                                        const QSet<QString> &animating,
                                                        const QSet<QString> &dynamicEdgeIds)
{
    if (reenterInAppearance(appearanceHost,
                            [&] { updateAssertedClusterDynamic(groupId, edges, animating, dynamicEdgeIds); }))
        return;
    m_hiddenClusterGroups.remove(groupId);
    const auto build = m_clusterBuilds.find(groupId);
    if (build == m_clusterBuilds.end())
        return;
    std::map<Bucket, QList<AssertedEdgeSegment>> dynamics;
    for (const AssertedRelationEdge &edge : edges) {
        const auto state = m_assertedEdgeLayers.value(edge.id);
        if (!dynamicEdgeIds.contains(edge.id) || !state)
            continue;
        const auto segment = assertedEdgeSegment(edge, animating);
        if (!segment) {
            state->isHidden = true;
            // The build is edited in place, so its visible edges keep pace with cards that vanish
            // or come back during the move.
            build->visibleEdgeIds.remove(edge.id);
            continue;
        }
        state->isHidden = false;
        state->dimmed = segment->first.dimmed;
        build->visibleEdgeIds.insert(edge.id);
        dynamics[Bucket{segment->second}].append(segment->first);
    }
    // Every layer gets its list, empty or not, so an edge that changed depth vanishes from the
    // layer it left.
    for (const auto &[bucket, layer] : build->layers)
        layer->setDynamicSegments(dynamics.count(bucket) ? dynamics[bucket] : QList<AssertedEdgeSegment>());
    // An edge may reach a depth the build has no layer for, as when its card leaves the island and
    // the depth becomes empty. The new layer gets moving segments alone, since the resting ones
    // stay where they are.
    for (const auto &[bucket, segments] : dynamics) {
        if (build->layers.count(bucket))
            continue;
        auto layer = makeClusterLayer(groupId);
        layer->setDynamicSegments(segments);
        placeAssertedClusterLayer(*layer, bucket);
        build->layers.emplace(bucket, layer);
    }
}

void AssociationEdgeBoard::hideAssertedCluster(const QString &groupId, const QList<AssertedRelationEdge> &edges)
{
    // Every refresh hides each cluster not shown: one already hidden, whose edges nothing showed since, is left.
    if (m_hiddenClusterGroups.contains(groupId))
        return;
    m_hiddenClusterGroups.insert(groupId);
    for (const AssertedRelationEdge &edge : edges) {
        if (const auto state = m_assertedEdgeLayers.value(edge.id))
            state->isHidden = true;
    }
    const auto build = m_clusterBuilds.find(groupId);
    if (build == m_clusterBuilds.end() || !build->visible)
        return;
    // The layers are hidden and not dropped, so that a cluster shown again with nothing changed
    // takes the short way in `layoutAssertedCluster`.
    for (const auto &[bucket, layer] : build->layers)
        layer->setHidden(true);
    build->visible = false;
    if (!build->dynamicEdgeIds.isEmpty()) {
        // The next showing must rebuild: the moved edges are not in any image.
        build->dynamicEdgeIds.clear();
        build->clean = false;
    }
}

// Gives up the cluster's layers for good, unlike hiding. Each item is erased while the build still
// owns its layer, and the build goes last.
void AssociationEdgeBoard::detachAssertedCluster(const QString &groupId)
{
    m_hiddenClusterGroups.remove(groupId);
    const auto build = m_clusterBuilds.find(groupId);
    if (build == m_clusterBuilds.end())
        return;
    for (const auto &[bucket, layer] : build->layers) {
        layer->setHidden(true);
        m_clusterItems.erase(layer.get());
    }
    m_clusterBuilds.erase(build);
}

} // namespace zelvo
