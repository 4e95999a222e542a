/*
 * Reduces a set of pending card ids to what is drawn: the groups that move files to a destination
 * are collected first, the cards are filtered through them, and the per-group sets become counts.
 */
#include "kit/plan/pending_move_presentation.h"

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

namespace zelvo {

PendingMovePresentation::PendingMovePresentation(const std::vector<CardRecord> &cards,
                                                 const std::vector<GroupRecord> &groups,
                                                 const QSet<QString> &pendingCardIds)
{
    QSet<QString> moveGroupIds;
    for (const GroupRecord &group : groups) {
        if (group.action == GroupRecord::Action::Move && group.suggestedDest && !group.suggestedDest->isEmpty())
            moveGroupIds.insert(group.id);
    }
    // Both members stay empty here, so the result equals a default-constructed one.
    if (moveGroupIds.isEmpty() || pendingCardIds.isEmpty())
        return;

    // Sets, so a card listed twice is counted once.
    QHash<QString, QSet<QString>> pendingByGroup;
    for (const CardRecord &card : cards) {
        if (!card.groupId || !moveGroupIds.contains(*card.groupId) || !pendingCardIds.contains(card.id))
            continue;
        pendingByGroup[*card.groupId].insert(card.id);
        // Filled under the same test as the counts, so each badged card is counted in its group.
        m_statusCardIds.insert(card.id);
    }
    for (auto it = pendingByGroup.cbegin(); it != pendingByGroup.cend(); ++it)
        m_pendingCountsByGroupId.insert(it.key(), int(it->size()));
}

} // namespace zelvo
