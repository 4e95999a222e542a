#pragma once

#include "kit/canvas_view/asserted_relation_edge.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/canvas_cards_by_file.h"
#include "kit/canvas_view/relation_cluster_edge_layer.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/relation_group_with_members.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

class QGraphicsItem;

namespace zelvo {

class AppearanceHost;
class CardLayer;
class CanvasSelection;
class LayerItem;
struct CanvasHitState;
struct CanvasSnapshot;

/// The association edges and relation-cluster edges of one canvas: the lookup tables built from each snapshot, one
/// edge layer per association, one cluster layer per relation group and depth bucket, which of them are shown for
/// the focused files (selection and hover), re-routing of only the moved files' edges during drags, the peer
/// outline of the cards at the far ends, and the edge hit test with occlusion by cards and groups in front.
class AssociationEdgeBoard
{
public:
    /// Depth of the container below every group and card that holds edges across islands.
    static constexpr double edgeContainerZ = -1;

    /// A depth bucket of a cluster: its island's edge depth, or none for the container.
    struct Bucket
    {
        std::optional<double> intraIslandZ;
        friend bool operator==(const Bucket &a, const Bucket &b)
        {
            return a.intraIslandZ.has_value() == b.intraIslandZ.has_value()
                && (!a.intraIslandZ || *a.intraIslandZ == *b.intraIslandZ);
        }
        friend bool operator<(const Bucket &a, const Bucket &b)
        {
            if (a.intraIslandZ.has_value() != b.intraIslandZ.has_value())
                return !a.intraIslandZ.has_value();
            return a.intraIslandZ && *a.intraIslandZ + 0.0 < *b.intraIslandZ + 0.0;
        }
    };
    /// What was built for one relation group.
    struct ClusterBuild
    {
        bool visible = false;
        quint64 generation = 0;
        bool clean = false;
        QSet<QString> dynamicEdgeIds;
        QSet<QString> visibleEdgeIds;
        QSet<QString> dimmedEdgeIds;
        std::map<Bucket, std::shared_ptr<AssertedClusterEdgeLayer>> layers;
    };

    /// `contentItem`: where edge items go in the scene (none: layers only, as in tests).
    AssociationEdgeBoard(CanvasHitState &state, CanvasSelection &selection, QGraphicsItem *contentItem = nullptr);
    ~AssociationEdgeBoard();

    const AppearanceHost *appearanceHost = nullptr;
    /// The visible canvas rectangle, the zoom and the backing scale, for cluster images.
    std::function<AssertedClusterEdgeLayer::Viewport()> viewport;
    /// Cluster renderers run here (tests hold them back).
    AssertedClusterEdgeRenderer::Scheduler clusterScheduler;
    bool isRetired = false;

    /// Rebuilds every table and edge layer from a snapshot, then refreshes.
    void applyAssociations(const CanvasSnapshot &snapshot);
    /// Indexes by file made ahead, for the next `applyAssociations`: taken up when it indexes exactly those cards (a
    /// list shared with its snapshot's), so that a large space's first snapshot is not indexed card by card here.
    void offerCardsByFile(PreparedCanvasCardsByFile prepared);
    /// Decides which edges show, routes them and outlines the peer cards.
    void refreshAssociationEdges();
    void setShowAllAssociations(bool on);
    void setAssociationSelection(const std::optional<QString> &associationId);
    void setRelatedFilesPreview(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds);
    /// Re-routes only the edges of the moved cards' files (a drag step).
    void updateAssociationGeometry(const QSet<QString> &movedCardIds);
    bool isAssociationDimmed(const QString &fromRefId, const QString &toRefId) const;
    /// Whether a visible card or group in front of the edge covers the point.
    bool isAssociationEdgeOccluded(const AssociationEdgeLayer &edge, QPointF point);
    /// The top-most visible, uncovered association edge whose line or chip holds the point.
    std::optional<QString> associationEdgeId(QPointF point);
    /// Hover of a card ends: its look returns to normal unless selected, and the edges follow when asked.
    void clearHover(bool refreshEdges, bool clearGroup);
    void updateGroupHover(const std::optional<QString> &groupId);

    // Clusters.
    bool layoutAssertedCluster(const QString &groupId, const QList<AssertedRelationEdge> &edges,
                               const QSet<QString> &animating, const QSet<QString> &dynamicEdgeIds);
    void updateAssertedClusterDynamic(const QString &groupId, const QList<AssertedRelationEdge> &edges,
                                      const QSet<QString> &animating, const QSet<QString> &dynamicEdgeIds);
    void hideAssertedCluster(const QString &groupId, const QList<AssertedRelationEdge> &edges);
    void detachAssertedCluster(const QString &groupId);

    // State, for the controller and tests.
    AssociationEdgeLayer *edgeLayer(const QString &associationId) const;
    const QHash<QString, QStringList> &assocCardIdsByRefId() const { return m_assocCardIdsByRefId; }
    const QHash<QString, QString> &assocRefIdByCardId() const { return m_assocRefIdByCardId; }
    const QSet<QString> &peerHighlightedCardIds() const { return m_peerHighlightedCardIds; }
    const QHash<QString, QList<AssertedRelationEdge>> &assertedEdgesByGroup() const { return m_assertedEdgesByGroup; }
    const QList<AssertedRelationEdge> &assertedEdgesOrdered() const { return m_assertedEdgesOrdered; }
    const QHash<QString, QSet<QString>> &assertedGroupIdsByRefId() const { return m_assertedGroupIdsByRefId; }
    const QHash<QString, QSet<QString>> &assertedMemberRefIdsByGroup() const { return m_assertedMemberRefIdsByGroup; }
    const QHash<QString, QSet<QString>> &clusterPeerCardIdsByGroup() const { return m_clusterPeerCardIdsByGroup; }
    const QHash<QString, std::shared_ptr<AssertedEdgeState>> &assertedEdgeStates() const { return m_assertedEdgeLayers; }
    const QHash<QString, ClusterBuild> &assertedClusterBuilds() const { return m_clusterBuilds; }
    bool multiPlacementPresent() const { return m_multiPlacementPresent; }
    bool showAllAssociations() const { return m_showAllAssociations; }
    const std::optional<QString> &selectedAssociationId() const { return m_selectedAssociationId; }
    const std::optional<QString> &hoveredGroupId() const { return m_hoveredGroupId; }
    /// The association edges the last geometry update re-routed, in order.
    const QStringList &lastReroutedEdgeIds() const { return m_lastRerouted; }
    int refreshCount() const { return m_refreshCount; }

private:
    struct EdgeEntry;

    std::optional<QString> endCard(const QString &refId) const;
    double edgeDepth(const AssociationEdgeLayer &edge) const;
    void placeAssociationEdgeLayer(AssociationEdgeLayer &layer, const QString &fromRefId, const QString &toRefId);
    /// The same, for the end cards already found (`endCard` of each file).
    void placeAssociationEdgeLayerBetween(AssociationEdgeLayer &layer, const std::optional<QString> &fromCard,
                                          const std::optional<QString> &toCard);
    void routeEdge(AssociationEdgeLayer &layer, const AssociationRecord &association, const QString &fromCard,
                   const QString &toCard);
    std::optional<std::pair<AssertedEdgeSegment, std::optional<double>>> assertedEdgeSegment(
        const AssertedRelationEdge &edge, const QSet<QString> &animating);
    std::shared_ptr<AssertedClusterEdgeLayer> makeClusterLayer(const QString &groupId);
    void placeAssertedClusterLayer(AssertedClusterEdgeLayer &layer, const Bucket &bucket);
    void showClusterLayer(AssertedClusterEdgeLayer &layer, const Bucket &bucket);
    void applyPeers(const QSet<QString> &peers);
    void indexCards(const QList<CardRecord> &cards);
    /// Moves in the indexes only the cards that changed file or stacking order, came or went, appending them to
    /// `reindexed` (those that stay or come); false, having changed nothing, when the lists differ otherwise.
    /// The files of every card unindexed or indexed go to `touchedRefs`.
    bool reindexChangedCards(const QList<CardRecord> &before, const QList<CardRecord> &after, QStringList &reindexed,
                             QSet<QString> &touchedRefs);
    /// As `reindexChangedCards`, with the places in the common part of the lists whose cards changed file or
    /// stacking order already known (the ids there the same in both lists).
    bool reindexCards(const QList<CardRecord> &before, const QList<CardRecord> &after, const QList<qsizetype> &changed,
                      QStringList &reindexed, QSet<QString> &touchedRefs);
    /// Files whose cards may show or hide otherwise than at the last snapshot, as the sets they were noted in (not
    /// merged: after a large space's layers were built, one holds nearly every file of it).
    struct VisibilityTouched
    {
        std::array<const QSet<QString> *, 2> held{};
        QSet<QString> more;
    };
    /// The relation groups' edges, visible members and peer cards; `touchedRefs`: the files whose cards changed since
    /// the last snapshot (none: any may have). `recordsKept`: every group is the one the clusters were worked out
    /// from; `visibilityTouched`: the only files whose cards may have shown or hidden since (none: any may have).
    /// A kept group none of whose members is among them is not walked again.
    void applyRelationGroups(const QList<RelationGroupWithMembers> &groups, const QSet<QString> *touchedRefs,
                             bool recordsKept, const VisibilityTouched *visibilityTouched);
    /// The files whose cards may show or hide otherwise than at the last snapshot: those indexed again and those
    /// whose layers came or went; none when any may (the layers were looked up anew, or one showed or hid).
    std::optional<VisibilityTouched> relationVisibilityTouched(bool cardsIndexed,
                                                               const QSet<QString> &touchedRefs) const;
    /// The drawn groups one of whose member files is among those touched.
    QSet<QString> relationGroupsOfMembers(const VisibilityTouched &touched) const;
    /// Notes in the index by member file the members of a drawn group, or takes them out of it.
    void indexRelationMembers(const QString &groupId, const QList<RelationMemberRecord> &members, bool add);
    /// Replaces one group's edges in the tables by edge, group and file.
    void replaceClusterEdges(const QString &groupId, const QList<AssertedRelationEdge> &before,
                             const QList<AssertedRelationEdge> &after);
    bool isRefVisible(const QString &refId) const;
    QSet<QString> cardsOfRefs(const QSet<QString> &refIds) const;
    /// Tells the layer its count, unless the count is 0 and the layer already shows none.
    static void tellAssociationCount(CardLayer &layer, int count);
    void applyAssociationCounts(const QHash<QString, int> &counts, bool cardsIndexed,
                                const QStringList &reindexedCards);

public:
    /// Before the card layers are changed in place at a few cards: whether the counts were last told to `layers`.
    /// The board lets go of its copy of them, so the change copies nothing.
    bool releaseCountedLayers(const QHash<QString, CardLayer *> &layers);
    /// The card layers were looked up anew, not card by card.
    void noteCardLayersRemade() { m_relationLayersFollowed = false; }
    /// After that change: where the counts were told to the layers before it, they stand told to the layers now.
    /// The named cards' new layers are told the counts in force now, and those of cards not indexed yet at the next
    /// count.
    void noteCardLayersChanged(bool countsKept, const QSet<QString> &cardIds);

private:

    CanvasHitState &m_state;
    CanvasSelection &m_selection;
    QGraphicsItem *m_contentItem;

    QList<AssociationRecord> m_associationsOrdered;
    QHash<QString, AssociationRecord> m_associationsById;
    /// Looked up for each association on every refresh: hashed, not a tree of strings to walk.
    std::unordered_map<QString, std::unique_ptr<EdgeEntry>> m_edges;
    QHash<QString, QStringList> m_assocCardIdsByRefId;
    QHash<QString, QString> m_assocRefIdByCardId;
    /// The stacking order each indexed card was placed in its file's list by.
    QHash<QString, qint64> m_assocZOrderByCardId;
    /// How many files have more than one card.
    qsizetype m_multiPlacementRefCount = 0;
    QHash<QString, QStringList> m_manualEdgeIdsByRefId;
    std::optional<QString> m_selectedAssociationId;
    QSet<QString> m_relatedFilesPreviewRefIds;
    QSet<QString> m_relatedFilesPreviewRelationGroupIds;
    bool m_showAllAssociations = false;
    bool m_multiPlacementPresent = false;
    QSet<QString> m_peerHighlightedCardIds;
    // What the last snapshot left, so that the next one redoes only what differs: the cards the indexes by file
    // were made from, the snapshot's references (shared with it; the statuses are read from them), and the layers
    // and per-file counts last told.
    std::optional<QList<CardRecord>> m_indexedCards;
    /// The serial of the snapshot last indexed (its ids, files and stacking are those of `m_indexedCards`).
    quint64 m_indexedCardsSerial = 0;
    std::optional<PreparedCanvasCardsByFile> m_offeredCardsByFile;
    std::optional<QHash<QString, FileRefRecord>> m_statusRefs;
    std::optional<QHash<QString, CardLayer *>> m_countedLayers;
    /// Cards whose layers came or went since the counts were told to `m_countedLayers`.
    QSet<QString> m_layersToCount;
    QHash<QString, int> m_appliedCounts;
    std::optional<QString> m_hoveredGroupId;

    QHash<QString, QSet<QString>> m_assertedMemberRefIdsByGroup;
    QList<AssertedRelationEdge> m_assertedEdgesOrdered;
    QHash<QString, std::shared_ptr<AssertedEdgeState>> m_assertedEdgeLayers;
    QHash<QString, QList<AssertedRelationEdge>> m_assertedEdgesByGroup;
    QHash<QString, QSet<QString>> m_assertedGroupIdsByRefId;
    QHash<QString, QSet<QString>> m_clusterPeerCardIdsByGroup;
    QSet<QString> m_peerBaseGroupIds;
    QSet<QString> m_peerBaseCardIds;
    QHash<QString, ClusterBuild> m_clusterBuilds;
    /// What each drawn relation group was last worked out from, and the edges it gave.
    struct RelationCluster
    {
        RelationGroupWithMembers record;
        QList<AssertedRelationEdge> edges;
    };
    /// The drawn groups each file is a member of, shown or not.
    QHash<QString, QStringList> m_relationGroupIdsByMemberRefId;
    /// What the last snapshot's relation groups were worked out against: its serial, the card layers' showing and
    /// hiding counted by then, and whether the layers have been followed card by card since (the cards whose layers
    /// came or went are these).
    quint64 m_relationsAppliedSerial = 0;
    quint64 m_relationsAppliedVisibilityChanges = 0;
    bool m_relationLayersFollowed = false;
    QSet<QString> m_layersChangedSinceRelations;
    /// The files of the cards whose layers came or went since, where the cards were indexed by then (those cards
    /// are not kept in `m_layersChangedSinceRelations`).
    QSet<QString> m_refsOfLayersChangedSinceRelations;
    QHash<QString, RelationCluster> m_relationClusters;
    /// The drawn groups in the snapshot's order, and in drawing order.
    QStringList m_relationClusterIds;
    QStringList m_relationClusterOrder;
    /// Groups hidden with every edge state hidden since: hiding them again changes nothing.
    QSet<QString> m_hiddenClusterGroups;
    std::map<const AssertedClusterEdgeLayer *, std::unique_ptr<LayerItem>> m_clusterItems;

    QStringList m_lastRerouted;
    int m_refreshCount = 0;
};

} // namespace zelvo
