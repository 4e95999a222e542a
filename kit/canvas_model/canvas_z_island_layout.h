#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

struct CardRecord;
struct GroupRecord;

/// The depth of every group and card layer, by stacking island: a top-level group with everything below it, or one
/// loose card. Islands are ordered by their stored z-order, ties by island key; the island of rank r owns the
/// depths 10·r ... 10·r + 4, so no group is ever split in depth by something outside it.
///
/// Ranks grow with that order but need not be consecutive. Where the z-orders allow it, an island's rank is its
/// z-order times the slots of one z-order, plus its place among the islands of that z-order times a spacing
/// (`islandRanks`). Otherwise (a z-order below 0, or ranks too large for depths to stay exact) islands are ranked
/// 0, 1, 2 … times the spacing, in order. `make` uses the spacing 1; a stacking kept for edits leaves room between
/// islands, and after an edit only the order of the ranks is fixed (see `CanvasZIslandStacking`).
struct CanvasZIslandLayout
{
    /// Names one island: the island of a root group, or of a loose card.
    struct IslandID
    {
        enum class Kind { Group, Card };

        Kind kind = Kind::Group;
        QString id;

        /// "0:" + the root group id, or "1:" + the card id: the tie-break of the stacking order.
        QString key() const;
        /// The island `key()` made `key` of; nothing for text of another form.
        static std::optional<IslandID> fromKey(QStringView key);

        friend bool operator==(const IslandID &, const IslandID &) = default;
    };

    QHash<QString, double> groupZPositions;
    QHash<QString, double> cardZPositions;
    QHash<QString, int> groupIslandRanks;
    QHash<QString, int> cardIslandRanks;
    /// The highest stored z-order among the islands; 0 without islands.
    qint64 persistentTopZOrder = 0;
    /// Above every group and card: for transient layers drawn over everything.
    double transientOverlayZPosition = 1;
    /// Above every card lifted by the transient overlay (a dragged card draws at its depth plus that overlay): for
    /// what is drawn over the cards a gesture moves, such as the marquee, the snap guides and a link being drawn.
    double aboveLiftedZPosition() const { return 2 * transientOverlayZPosition + 1; }

    static CanvasZIslandLayout make(const QList<GroupRecord> &groups, const QList<CardRecord> &cards);

    /// Where one island stands in the stacking order: islands compare as `make` ranks them, and two cards have equal
    /// orders exactly when they share an island.
    struct IslandOrder
    {
        qint64 zOrder = 0;
        /// `IslandID::key()`.
        QString key;

        friend bool operator==(const IslandOrder &, const IslandOrder &) = default;
        bool operator<(const IslandOrder &other) const;
    };
    /// The order of the island the card belongs to in a layout of `groups` and the card, found without making the
    /// whole layout: `groupById` answers a group of `groups` by id (null when none has it).
    static IslandOrder islandOrderOf(const CardRecord &card,
                                     const std::function<const GroupRecord *(const QString &)> &groupById);

    /// Ranks from z-orders stay at most this large: 10 times it keeps depths exact to far below the share of one
    /// card in the largest group.
    static constexpr qint64 highestRank = qint64(1) << 26;

    /// The rank of each island of a stacking, given the z-orders of the islands in stacking order (ascending, ties
    /// adjacent). `spacing`, a power of two, is the step between two islands of one z-order and the least step
    /// between two z-orders.
    static QList<int> islandRanks(const QList<qint64> &zOrdersInOrder, int spacing = 1);

    /// 10·r + 2.5 for an edge between two cards of the island of rank r; nothing across islands or for a card not
    /// in the layout.
    std::optional<double> intraIslandEdgeZPosition(const QString &fromCardId, const QString &toCardId) const;
};

size_t qHash(const CanvasZIslandLayout::IslandID &island, size_t seed = 0) noexcept;

/// Keeps the islands of a layout with their members, so that an edit restacks only the islands it touched and
/// those whose rank it moved; every other layer keeps its depth. The layout it leaves always stacks every layer as
/// `CanvasZIslandLayout::make` of the same records does: the same order of depths, the same islands, the same top
/// z-order. Its ranks are its own: an island keeps its rank while the islands around it allow, one that moved or
/// came takes a rank in the room between its new neighbours, and only where no room is left are the ranks of a
/// stretch around it spread again. So a new tie or a group lifted out of one restacks only what moved.
class CanvasZIslandStacking
{
public:
    /// The cards and groups whose depth or rank may have moved, and those that left the layout.
    struct Restacked
    {
        QList<QString> cardIds;
        QList<QString> groupIds;
        QList<QString> removedCardIds;
        QList<QString> removedGroupIds;
    };

    /// The spacing of the ranks a rebuild gives, for edits to place islands between them.
    static constexpr int editSpacing = 16;

    explicit CanvasZIslandStacking(int spacing = editSpacing);

    /// Stacks every island anew, as `CanvasZIslandLayout::make` does with this stacking's spacing, and keeps the
    /// islands for later edits.
    CanvasZIslandLayout rebuild(const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
    /// Brings `layout` (left by `rebuild` or an earlier `update` of this object) to the stacking of `groups` and
    /// `cards`. `changedCards` are indexes into `cards` of the cards that came or whose group or z-order may have
    /// changed; `removedCardIds` the cards that went. `changedGroupIds` are the groups that came, went, or whose
    /// parent or z-order may have changed. Naming more than changed costs time, never correctness; naming less
    /// leaves a wrong layout. Only the named cards are read from `cards`: the others of the islands touched are
    /// placed again from what the stacking kept of them, so the work follows the edit and the groups, not the
    /// cards of the space. Nothing (and the islands forgotten) when the records cannot be stacked this way:
    /// the caller stacks them anew then.
    std::optional<Restacked> update(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                    const QList<qsizetype> &changedCards, const QSet<QString> &removedCardIds,
                                    const QSet<QString> &changedGroupIds, CanvasZIslandLayout &layout);
    /// Forgets the islands: the next `update` fails until the next `rebuild`.
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }

private:
    /// What the stacking needs of a card: what an unnamed card still has in the records.
    struct Member
    {
        QString id;
        std::optional<QString> groupId;
        qint64 zOrder = 0;
    };
    struct Island
    {
        CanvasZIslandLayout::IslandID id;
        QString key;
        qint64 zOrder = 0;
        /// The groups of the island in the records' order, and the cards in stacking order (a loose card's island
        /// holds that card).
        QList<QString> groupIds;
        QList<Member> cards;
        bool rootHasChildren = false;
        /// The rank the island was placed at; -1 while it is not placed.
        int rank = -1;
    };
    /// What an edit touched, found from the records it names and the layout before it.
    struct Touched
    {
        /// The keys of the islands to make anew: where the edit's records were and where they are now.
        QSet<QString> dirtyKeys;
        /// The roots of the group islands among them.
        QSet<QString> dirtyRoots;
        /// The roots that only took another z-order: their islands are sorted again as they are.
        QSet<QString> reorderedRoots;
        /// The ids of the cards named changed.
        QSet<QString> changedIds;
    };
    Touched touchedBy(const QList<GroupRecord> &groups, const QList<qsizetype> &roots,
                      const QHash<QString, qsizetype> &indexById, const QList<CardRecord> &cards,
                      const QList<qsizetype> &changedCards, const QSet<QString> &removedCardIds,
                      const QSet<QString> &changedGroupIds, const CanvasZIslandLayout &layout) const;
    /// The island placed at `rank`, found among the sorted islands; null when none is.
    const Island *islandOfRank(int rank) const;
    /// The ranks of `m_islands` as they stand sorted, made anew.
    QList<int> ranksOfIslands() const;
    /// The positions in `m_islands`, ascending, of the islands named by `dirtyKeys` and of the group islands of
    /// `reorderedRoots`, found through the ranks `layout` holds of their records.
    QList<qsizetype> touchedPositions(const QSet<QString> &dirtyKeys, const QSet<QString> &reorderedRoots,
                                      const CanvasZIslandLayout &layout) const;
    /// Takes the islands at `positions` (ascending) out of `m_islands`, the others keeping their order.
    void removeIslandsAt(const QList<qsizetype> &positions);
    /// Sorts `made` and weaves it into the sorted `m_islands`, the kept first among equals; answers where the
    /// islands of `made` now lie, ascending.
    QList<qsizetype> insertIslands(QList<Island> made);
    /// The ranks of the islands of `m_islands` that an edit placed anew (rank -1, at `madePositions`) or whose rank
    /// it moved, by position, ascending: the kept keep theirs, an island made anew keeps its `formerRanks` entry
    /// where it still lies in order, and the others take room between their neighbours, a stretch around them
    /// spread again where there is none.
    QList<std::pair<qsizetype, int>> ranksFollowingEdit(const QHash<QString, int> &formerRanks,
                                                        const QList<qsizetype> &madePositions) const;
    /// The group islands of `groups` (all, or those of `onlyRoots`), each with its groups in the records' order.
    static void gatherGroupIslands(const QList<GroupRecord> &groups, const QList<qsizetype> &roots,
                                   const QSet<QString> *onlyRoots, QList<Island> &islands,
                                   QHash<QString, qsizetype> &islandOfRoot);
    static Member memberOf(const CardRecord &card);
    /// A group island's cards in stacking order: by stored z-order, ties by id, in the records' order.
    static void sortMembers(QList<Member> &members);
    void place(Island &island, int rank, CanvasZIslandLayout &layout) const;
    void finish(CanvasZIslandLayout &layout) const;

    int m_spacing = editSpacing;
    QList<Island> m_islands;
    /// The loose cards that name a group the records lack: they join its island once it comes.
    QSet<QString> m_danglingLooseCards;
    /// The cards and the group records the islands hold: the layout holds as many exactly when no id repeats.
    qsizetype m_cardCount = 0;
    qsizetype m_groupCount = 0;
    bool m_valid = false;
};

} // namespace zelvo
