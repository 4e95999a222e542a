#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

struct CardRecord;
struct GroupRecord;

/// The depth of every group and card layer, by stacking island: a top-level group with everything below it, or one
/// loose card. Islands are ordered by their stored z-order, ties by island key; the island of rank r owns the
/// depths 10·r ... 10·r + 4, so no group is ever split in depth by something outside it.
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

    /// 10·r + 2.5 for an edge between two cards of the island of rank r; nothing across islands or for a card not
    /// in the layout.
    std::optional<double> intraIslandEdgeZPosition(const QString &fromCardId, const QString &toCardId) const;
};

size_t qHash(const CanvasZIslandLayout::IslandID &island, size_t seed = 0) noexcept;

} // namespace zelvo
