#include "kit/canvas_model/canvas_record_changes.h"

#include "kit/canvas_model/canvas_snapshot.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace zelvo {

namespace {

/// Changes of `next` against `basis` that name nothing yet; none for a basis never published.
std::shared_ptr<CanvasRecordChanges> canvasRecordChangesFollowing(const CanvasSnapshot &basis,
                                                                  const CanvasSnapshot &next)
{
    if (basis.serial == 0)
        return nullptr;
    auto changes = std::make_shared<CanvasRecordChanges>();
    changes->basisSerial = basis.serial;
    changes->cardCount = next.cards.size();
    changes->refCount = next.refsById.size();
    return changes;
}

/// The changes that follow `basis` with the files of the two snapshots compared; none when `basis` has no serial.
std::shared_ptr<CanvasRecordChanges> canvasRecordChangesWithRefs(const CanvasSnapshot &basis,
                                                                 const CanvasSnapshot &next)
{
    std::shared_ptr<CanvasRecordChanges> changes = canvasRecordChangesFollowing(basis, next);
    if (changes)
        CanvasRecordChanges::compareRefs(basis.refsById, basis.spaceCountByRefId, next.refsById,
                                         next.spaceCountByRefId, changes->addedRefIds, changes->removedRefIds,
                                         changes->changedRefIds);
    return changes;
}

} // namespace

quint64 nextCanvasSnapshotSerial()
{
    static std::atomic<quint64> lastSerial{0};
    return ++lastSerial;
}

void CanvasRecordChanges::compareRefs(const QHash<QString, FileRefRecord> &beforeRefs,
                                      const QHash<QString, int> &beforeCounts,
                                      const QHash<QString, FileRefRecord> &afterRefs,
                                      const QHash<QString, int> &afterCounts, QSet<QString> &added,
                                      QSet<QString> &removed, QSet<QString> &changed)
{
    // Matched by key, each file once: a merge that adds a few files to a large space costs a lookup a file here.
    if (!beforeRefs.isSharedWith(afterRefs)) {
        qsizetype kept = 0;
        for (auto it = afterRefs.cbegin(); it != afterRefs.cend(); ++it) {
            const auto before = beforeRefs.constFind(it.key());
            if (before == beforeRefs.cend()) {
                added.insert(it.key());
                continue;
            }
            ++kept;
            if (!(*before == *it))
                changed.insert(it.key());
        }
        if (kept != beforeRefs.size()) {
            for (auto it = beforeRefs.cbegin(); it != beforeRefs.cend(); ++it) {
                if (!afterRefs.contains(it.key()))
                    removed.insert(it.key());
            }
        }
    }
    // A card shows one space when its file has no count.
    if (!beforeCounts.isSharedWith(afterCounts)) {
        qsizetype kept = 0;
        for (auto it = afterCounts.cbegin(); it != afterCounts.cend(); ++it) {
            const auto before = beforeCounts.constFind(it.key());
            if (before != beforeCounts.cend())
                ++kept;
            const int countBefore = before != beforeCounts.cend() ? *before : 1;
            if (countBefore != it.value() && !added.contains(it.key()))
                changed.insert(it.key());
        }
        // Counts gone since: a file without one shows one space.
        if (kept != beforeCounts.size()) {
            for (auto it = beforeCounts.cbegin(); it != beforeCounts.cend(); ++it) {
                if (!afterCounts.contains(it.key()) && it.value() != 1)
                    changed.insert(it.key());
            }
        }
    }
}

std::shared_ptr<const CanvasRecordChanges> CanvasRecordChanges::between(const CanvasSnapshot &basis,
                                                                        const CanvasSnapshot &next)
{
    std::shared_ptr<CanvasRecordChanges> changes = canvasRecordChangesWithRefs(basis, next);
    if (!changes)
        return nullptr;

    // The cards are matched place by place from either end while the ids agree, and by id only between the two
    // runs, where cards came, went or changed places: an edit that moves, copies or takes out a few cards of a
    // large space hashes none but those. The ids are the stored cards' keys, each once in either list; a repeat
    // among the cards matched by id makes the changes unknown.
    const qsizetype beforeCount = basis.cards.size();
    const qsizetype afterCount = next.cards.size();
    qsizetype head = 0;
    while (head < beforeCount && head < afterCount && basis.cards[head].id == next.cards[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < beforeCount - head && tail < afterCount - head
           && basis.cards[beforeCount - 1 - tail].id == next.cards[afterCount - 1 - tail].id)
        ++tail;
    const qsizetype beforeEnd = beforeCount - tail;
    const qsizetype afterEnd = afterCount - tail;
    // Some card of the new list does not stand where the basis's card of the same id stood, or stands past its end.
    changes->cardsRealigned = head < afterCount;
    QHash<QString, qsizetype> beforeIndexById;
    if (head < afterEnd) {
        beforeIndexById.reserve(beforeEnd - head);
        for (qsizetype i = head; i < beforeEnd; ++i) {
            if (beforeIndexById.contains(basis.cards[i].id))
                return nullptr;
            beforeIndexById.insert(basis.cards[i].id, i);
        }
    }
    QSet<QString> matchedBetween;
    // The cards that came (all between the two ends), checked against the ends' ids once the list was walked: the
    // few that came are filed, and the end ids looked up in them.
    QSet<QString> came;
    const auto beforeOf = [&](qsizetype index) -> qsizetype {
        if (index < head)
            return index;
        if (index >= afterEnd)
            return index - afterCount + beforeCount;
        return beforeIndexById.value(next.cards[index].id, -1);
    };
    const bool refsCameOrWent = !changes->addedRefIds.isEmpty() || !changes->removedRefIds.isEmpty();
    const auto cameOrWent = [&](const QString &refId) {
        return changes->addedRefIds.contains(refId) || changes->removedRefIds.contains(refId);
    };
    const bool refsChanged = refsCameOrWent || !changes->changedRefIds.isEmpty();
    const bool cardsShared = basis.cards.isSharedWith(next.cards);
    for (qsizetype index = 0; index < afterCount; ++index) {
        const CardRecord &after = next.cards[index];
        const qsizetype before = beforeOf(index);
        if (index >= head && index < afterEnd) {
            if (matchedBetween.contains(after.id))
                return nullptr;
            matchedBetween.insert(after.id);
        }
        if (before < 0) {
            came.insert(after.id);
            changes->cardVisits.append({index, -1});
            continue;
        }
        ++changes->matchedCards;
        if (cardsShared && !refsChanged)
            continue;
        const CardRecord &was = basis.cards[before];
        const bool visit = !(was == after) || changes->changedRefIds.contains(after.fileRefId)
            || (refsCameOrWent && (cameOrWent(after.fileRefId) || cameOrWent(was.fileRefId)));
        if (visit)
            changes->cardVisits.append({index, before});
    }
    // A card that came must not repeat one matched at either end (those ids are the same in both lists).
    if (!came.isEmpty()) {
        for (qsizetype i = 0; i < head; ++i) {
            if (came.contains(next.cards[i].id))
                return nullptr;
        }
        for (qsizetype i = afterEnd; i < afterCount; ++i) {
            if (came.contains(next.cards[i].id))
                return nullptr;
        }
    }
    if (changes->matchedCards != beforeCount) {
        for (qsizetype i = head; i < beforeEnd; ++i) {
            if (!matchedBetween.contains(basis.cards[i].id))
                changes->removedCardIndexes.append(i);
        }
        if (changes->matchedCards + changes->removedCardIndexes.size() != beforeCount)
            return nullptr;
    }
    changes->relationGroupsKept =
        basis.relationGroups.isSharedWith(next.relationGroups) || basis.relationGroups == next.relationGroups;
    changes->associationsKept =
        basis.associations.isSharedWith(next.associations) || basis.associations == next.associations;
    return changes;
}

std::shared_ptr<const CanvasRecordChanges> CanvasRecordChanges::between(const CanvasSnapshot &basis,
                                                                        const CanvasSnapshot &next,
                                                                        const KnownCardChanges &known)
{
    std::shared_ptr<CanvasRecordChanges> changes = canvasRecordChangesWithRefs(basis, next);
    if (!changes)
        return nullptr;
    const qsizetype beforeCount = basis.cards.size();
    const qsizetype afterCount = next.cards.size();
    // A changed file would have every card on it visited: those are not among the cards named.
    if (!changes->addedRefIds.isEmpty() || !changes->removedRefIds.isEmpty() || !changes->changedRefIds.isEmpty()
        || afterCount < beforeCount)
        return between(basis, next);
    // Every card of the basis stands where it stood, and those after it came: the ids agree place by place up to
    // the basis's end, as the full comparison finds them.
    changes->cardsRealigned = beforeCount < afterCount;
    changes->matchedCards = beforeCount;
    const bool cardsShared = basis.cards.isSharedWith(next.cards);
    std::vector<qsizetype> named;
    named.reserve(size_t(known.ids.size()));
    for (const QString &id : known.ids) {
        const qsizetype index = known.positions.value(id, -1);
        if (index < 0 || index >= afterCount || next.cards[index].id != id)
            return between(basis, next);
        if (index < beforeCount) {
            if (basis.cards[index].id != id)
                return between(basis, next);
            named.push_back(index);
        }
    }
    std::sort(named.begin(), named.end());
    if (!cardsShared) {
        for (const qsizetype index : named) {
            if (!(basis.cards[index] == next.cards[index]))
                changes->cardVisits.append({index, index});
        }
    }
    for (qsizetype index = beforeCount; index < afterCount; ++index)
        changes->cardVisits.append({index, -1});
    changes->relationGroupsKept =
        basis.relationGroups.isSharedWith(next.relationGroups) || basis.relationGroups == next.relationGroups;
    changes->associationsKept =
        basis.associations.isSharedWith(next.associations) || basis.associations == next.associations;
    return changes;
}

std::shared_ptr<const CanvasRecordChanges> CanvasRecordChanges::relationGroupsOnly(const CanvasSnapshot &basis)
{
    std::shared_ptr<CanvasRecordChanges> changes = canvasRecordChangesFollowing(basis, basis);
    if (!changes)
        return nullptr;
    changes->matchedCards = basis.cards.size();
    changes->associationsKept = true;
    return changes;
}

bool CanvasRecordChanges::describes(const CanvasSnapshot &next, quint64 shownSerial) const
{
    return shownSerial != 0 && basisSerial == shownSerial && next.cards.size() == cardCount
        && next.refsById.size() == refCount;
}

bool CanvasRecordChanges::cardsUntouched(
    const QList<CardRecord> &before, const QList<CardRecord> &now,
    const std::function<bool(const CardRecord *now, const CardRecord *was)> &touches) const
{
    Q_ASSERT(touches);
    for (const CardVisit &visit : cardVisits) {
        if (visit.index < 0 || visit.index >= now.size() || visit.before >= before.size())
            return false;
        if (touches(&now[visit.index], visit.before >= 0 ? &before[visit.before] : nullptr))
            return false;
    }
    for (const qsizetype gone : removedCardIndexes) {
        if (gone < 0 || gone >= before.size() || touches(nullptr, &before[gone]))
            return false;
    }
    return true;
}

} // namespace zelvo
