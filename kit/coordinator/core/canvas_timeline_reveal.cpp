/*
 * Works out what a history restore should scroll to. One function compares the restored snapshot
 * with the rows as they are now and keeps the groups and cards that changed; the other turns such
 * rows into frames, leaves out those the restored state hides, and puts them in reading order.
 * Both work only on the lists passed in and keep no state between calls.
 */
#include "kit/coordinator/core/canvas_timeline_reveal.h"

#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/group_reflow.h"

#include <algorithm>
#include <tuple>

namespace zelvo {

RestoredMutationContent restoredMutationContent(const CanvasUndoSnapshot &snapshot,
                                                const QList<GroupRecord> &currentGroups,
                                                const QList<CardRecord> &currentCards,
                                                const QSet<QString> &excludingIds)
{
    // The hashes hold pointers into the caller's lists, which must stay unchanged during the call.
    QHash<QString, const GroupRecord *> groupsById;
    for (const GroupRecord &group : currentGroups)
        groupsById.insert(group.id, &group);
    QHash<QString, const CardRecord *> cardsById;
    for (const CardRecord &card : currentCards)
        cardsById.insert(card.id, &card);

    // Membership is looked up in the snapshot, so an excluded group that the snapshot does not
    // hold drops no cards beyond those excluded by their own id.
    QSet<QString> excludedCardIds = excludingIds;
    for (const GroupRecord &group : snapshot.groups) {
        if (!excludingIds.contains(group.id))
            continue;
        for (const QString &cardId : GroupHierarchy::memberCardIds(group.id, snapshot.groups, snapshot.cards))
            excludedCardIds.insert(cardId);
    }

    RestoredMutationContent result;
    for (const GroupRecord &group : snapshot.groups) {
        const GroupRecord *current = groupsById.value(group.id);
        // A missing group gives a null pointer and counts as brought back. Groups that exist now
        // but not in the snapshot are never visited, so what a restore removes is not reported.
        if ((!current || !(*current == group)) && !excludingIds.contains(group.id))
            result.groups.append(group);
    }
    // A card that is not there now comes back inside its group, which is revealed; on its own it is not.
    for (const CardRecord &card : snapshot.cards) {
        const CardRecord *current = cardsById.value(card.id);
        if (current && !(*current == card) && !excludedCardIds.contains(card.id))
            result.cards.append(card);
    }
    return result;
}

QList<CanvasRevealTarget> visibleRevealTargets(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                               const CanvasUndoSnapshot &restored,
                                               const QHash<QString, FileRefRecord> &refsById)
{
    // Visibility is judged by the whole restored state, not by the rows passed in, because a row
    // may be hidden by a group that did not change itself.
    const GroupHierarchy::RenderVisibility visibility =
        GroupHierarchy::renderVisibility(restored.groups, restored.cards);
    const GroupReflow measure(restored.groups, {}, refsById);

    struct Entry
    {
        // Kept beside the target for the sort, since a card's target carries no id.
        QString key;
        CanvasRevealTarget target;
    };
    std::vector<Entry> entries;
    for (const GroupRecord &group : groups) {
        if (!visibility.hiddenGroupIds.contains(group.id))
            entries.push_back({group.id, {group.id, QRectF(group.x, group.y, group.w, group.h)}});
    }
    for (const CardRecord &card : cards) {
        if (!visibility.hiddenCardIds.contains(card.id))
            entries.push_back({card.id, {std::nullopt, QRectF(QPointF(card.x, card.y), measure.cardRenderSize(card))}});
    }
    // Frames at (300, 0), (0, 100) and (100, 0) come out as (100, 0), (300, 0), (0, 100). Ids are
    // compared as UTF-8 bytes, so ties fall the same way in every locale.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return std::make_tuple(a.target.frame.top(), a.target.frame.left(), a.key.toUtf8())
            < std::make_tuple(b.target.frame.top(), b.target.frame.left(), b.key.toUtf8());
    });
    QList<CanvasRevealTarget> targets;
    for (const Entry &entry : entries)
        targets.append(entry.target);
    // Empty when everything is hidden; `revealMaterializedGroups` expects at least one target, so
    // callers check first.
    return targets;
}

} // namespace zelvo
