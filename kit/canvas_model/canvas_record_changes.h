#pragma once

// Which records of a canvas snapshot differ from those of the snapshot it follows, worked out where the snapshot is
// read (off the GUI thread), so that a view showing the earlier one visits only what changed.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace zelvo {

struct CanvasSnapshot;
struct CardRecord;
struct FileRefRecord;

/// The changes of a snapshot against its basis, the snapshot whose `serial` is `basisSerial`. Exact: every card,
/// file and relation group not named here is as it was in the basis.
struct CanvasRecordChanges
{
    /// A card of the new snapshot to look at again: where it stands in the new list and where it stood in the
    /// basis's (-1 for one that came).
    struct CardVisit
    {
        qsizetype index = 0;
        qsizetype before = -1;
        friend bool operator==(const CardVisit &, const CardVisit &) = default;
    };

    quint64 basisSerial = 0;
    /// Files that came or went, and kept files whose record or count of spaces changed (a file without a count
    /// shows one space).
    QSet<QString> addedRefIds;
    QSet<QString> removedRefIds;
    QSet<QString> changedRefIds;
    /// In the new list's order: the cards that came, those whose record changed, and those on a file named above
    /// (before or after).
    QList<CardVisit> cardVisits;
    /// How many cards of the new list stood in the basis's.
    qsizetype matchedCards = 0;
    /// Indexes into the basis's cards of those that are gone.
    QList<qsizetype> removedCardIndexes;
    /// Some card stands at another place in the new list than in the basis's.
    bool cardsRealigned = false;
    /// The relation groups and the associations equal the basis's.
    bool relationGroupsKept = false;
    bool associationsKept = false;
    /// The sizes of the snapshot these changes describe: a snapshot changed after they were worked out is told apart.
    qsizetype cardCount = 0;
    qsizetype refCount = 0;

    /// The changes of `next` against `basis`; none when `basis` was never published (it has no serial) or a card id
    /// repeats in either list.
    static std::shared_ptr<const CanvasRecordChanges> between(const CanvasSnapshot &basis, const CanvasSnapshot &next);
    /// What is known of how the cards of `next` came from those of `basis`: only the cards whose ids are in `ids`
    /// changed, every other card of `basis` stands where it stood in `next` with the same values, the cards of `next`
    /// past the last one of `basis` came (their ids are new), and ids are unique in either list. `positions` tells
    /// where a card of `next` stands by id.
    struct KnownCardChanges
    {
        const QSet<QString> &ids;
        const QHash<QString, qsizetype> &positions;
    };
    /// As `between`, visiting only the cards `known` names: the same changes at a cost in proportion to those cards.
    /// It works them out in full instead when the files changed (every card's file would need a look) or the cards do
    /// not bear `known` out.
    static std::shared_ptr<const CanvasRecordChanges> between(const CanvasSnapshot &basis, const CanvasSnapshot &next,
                                                              const KnownCardChanges &known);
    /// The changes of a copy of `basis` whose relation groups alone were read again.
    static std::shared_ptr<const CanvasRecordChanges> relationGroupsOnly(const CanvasSnapshot &basis);
    /// Whether these changes describe `next` against a snapshot whose serial is `shownSerial`.
    bool describes(const CanvasSnapshot &next, quint64 shownSerial) const;

    /// Whether no card these changes name is one `touches` cares for, so that what was worked out from the cards of
    /// `before` still holds for those of `now`. `touches` is asked of each card that came or changed, with its record
    /// in `now` and its record in `before` (null for one that came), and of each card that went, with null and its
    /// record in `before`. False as well when an index falls outside the lists: the changes describe other lists.
    bool cardsUntouched(const QList<CardRecord> &before, const QList<CardRecord> &now,
                        const std::function<bool(const CardRecord *now, const CardRecord *was)> &touches) const;

    /// The files that came, went, or whose record or count of spaces changed between the two tables, matched by key:
    /// a look-up a file, and nothing at all for tables that share their data.
    static void compareRefs(const QHash<QString, FileRefRecord> &beforeRefs, const QHash<QString, int> &beforeCounts,
                            const QHash<QString, FileRefRecord> &afterRefs, const QHash<QString, int> &afterCounts,
                            QSet<QString> &added, QSet<QString> &removed, QSet<QString> &changed);
};

/// Gives a snapshot about to be published its serial: never the same twice in a run, never 0. GUI thread only.
quint64 nextCanvasSnapshotSerial();

} // namespace zelvo
