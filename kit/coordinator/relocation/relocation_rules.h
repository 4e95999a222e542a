#pragma once

// The pure rules of relocation: where a card goes inside a group, the z-order it takes there, the fingerprint of the
// candidate groups, and which loose cards a run takes and in which order. Plain functions of records and rectangles.

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace zelvo::RelocationRules {

/// Columns of a group's masonry grid.
inline constexpr int slotColumns = 5;
/// A card that cannot be sized, and a collapsed child group, count as this.
inline constexpr QSizeF fallbackCardSize{162, 146};

/// The first free slot of the grid whose columns start at `contentOrigin` (the group's content corner): the lowest
/// window of columns above everything in `occupied`, stepping below every `blocking` rectangle that would overlap the
/// card. Each pass moves at least one blocking rectangle into the occupied ones, so the search ends.
QPointF masonrySlotAmong(QPointF contentOrigin, QList<QRectF> occupied, QList<QRectF> blocking, QSizeF size);

/// The content corner of a group's grid: inside the left padding and below the header band.
QPointF groupContentOrigin(const GroupRecord &group);

/// What the slot search of one card reads besides the records.
struct SlotInputs
{
    /// The drawn size of a card.
    std::function<QSizeF(const CardRecord &)> sizeOf;
    /// Files in the Trash: their cards never block.
    QSet<QString> trashedRefIds;
    /// Rectangles that count as filled already.
    QList<QRectF> extraOccupied;
    /// Cards that must not block.
    QSet<QString> excluding;
    /// Overrides the card's own size.
    std::optional<QSizeF> newCardSize;
};

/// The top-left corner for the card `cardId` in `group`: the group's direct members fill the grid, every other card
/// of the space (not trashed, not excluded) and the visible direct child groups block it.
QPointF masonrySlot(const QString &cardId, const GroupRecord &group, const QList<CardRecord> &cards,
                    const QList<GroupRecord> &groups, const SlotInputs &inputs);

/// One card to put in a group, as accepting a suggestion asks.
struct GroupPlacementRequest
{
    QString cardId;
    QString groupId;
};

/// What placing a batch wrote: the cards placed and moved into their groups, and whether the groups' re-layout
/// around them failed part way (the cards then stand in their groups, one step to undo).
struct GroupPlacementOutcome
{
    QSet<QString> placed;
    bool interrupted = false;
};

/// Where a card of a batch lands and the z-order it takes there.
struct GroupPlacement
{
    QPointF at;
    qint64 zOrder = 0;
    friend bool operator==(const GroupPlacement &, const GroupPlacement &) = default;
};

/// Why a card of a batch gets no place.
enum class GroupPlacementFailure {
    /// The card or the group is not among the records.
    Missing,
    /// The family's highest z-order is the largest integer.
    ZOrderExhausted,
};

/// The slot search of many cards over one index of the space's rectangles, built once: each card that lands becomes a
/// member of its group at its slot (as the move that follows makes it), so the next card sees it, and the group's
/// frame (and its parent's) is fitted around its contents as the move's reflow fits it. Answers, in request order,
/// what `masonrySlot` and `familyZOrder` would answer for each card placed and moved one after the other. Groups
/// whose members are arranged automatically, and blocks, are laid out again by the move: callers place cards into
/// those one by one. Works on values only.
QList<std::variant<GroupPlacement, GroupPlacementFailure>>
placeInGroups(const QList<GroupPlacementRequest> &requests, const QList<CardRecord> &cards,
              const QList<GroupRecord> &groups, const SlotInputs &inputs);

/// Whether `placeInGroups` answers for cards put in this group as the one-by-one placement would: a plain group
/// that does not arrange its members, inside a parent (if any) that does not either.
bool placesInBatch(const GroupRecord &group, const QList<GroupRecord> &groups);

/// The z-order a card takes in the group's family (its top-level group and that group's children): one above the
/// highest of the family's other cards, 0 when there is none; none when the highest is the largest integer.
std::optional<qint64> familyZOrder(const QString &cardId, const GroupRecord &group, const QList<CardRecord> &cards,
                                   const QList<GroupRecord> &groups);

/// The candidate groups' identity for judged cards: each group's id, name and note, sorted by id; changes whenever a
/// candidate is added or removed, renamed or given another note. Empty for no group.
QString relocationCandidateFingerprint(const QList<GroupRecord> &groups);

/// The first `cap` ids not in `processed`, in the given order (duplicates kept).
QStringList freshLooseCardIds(const QStringList &ids, const QSet<QString> &processed, qsizetype cap);

/// The ids neither processed nor judged, then the judged ones not processed, then the processed ones; each part in
/// the given order.
QStringList unprocessedFirst(const QStringList &ids, const QSet<QString> &processed, const QSet<QString> &looseJudged);

/// The cards whose file has only this card among them, and those whose file has several; both in the given order.
std::pair<QList<CardRecord>, QList<CardRecord>> splitMultiReferenceCards(const QList<CardRecord> &cards);

} // namespace zelvo::RelocationRules
