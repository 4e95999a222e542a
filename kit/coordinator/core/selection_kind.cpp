/*
 * Sorts the selection fields into one kind, and finds the one block that a whole selection lies
 * in. The block search climbs from each selected group, or from a selected card's group, through
 * the parents to the nearest block, and gives up as soon as two answers differ or one is missing.
 * Both functions work only on the rows and ids passed in and keep nothing between calls.
 */
#include "kit/coordinator/core/selection_kind.h"

#include "kit/coordinator/core/coordinator_orderings.h"

#include <QHash>

namespace zelvo {

SelectionKind SelectionKind::of(const QSet<QString> &selectedCardIds, const std::optional<QString> &selectedGroupId,
                                const QSet<QString> &spatialSelectionGroupIds,
                                const std::optional<QString> &selectedAssociationId)
{
    // The first test that holds wins: with a group and three cards selected the result is `Group`,
    // and the cards are dropped.
    if (!spatialSelectionGroupIds.isEmpty())
        return {SpatialSelection{spatialSelectionGroupIds, selectedCardIds}};
    if (selectedAssociationId)
        return {Association{*selectedAssociationId}};
    if (selectedGroupId)
        return {Group{*selectedGroupId}};
    if (selectedCardIds.isEmpty())
        return {None{}};
    if (selectedCardIds.size() == 1)
        return {SingleCard{*selectedCardIds.begin()}};
    return {MultiCard{selectedCardIds}};
}

namespace {

// Keeps pointers into the list it is built from, so that list must outlive it and stay unchanged.
class BlockFinder
{
public:
    explicit BlockFinder(const QList<GroupRecord> &groups)
    {
        m_groups.reserve(groups.size());
        for (const GroupRecord &group : groups) {
            // The first of two groups with one id wins.
            if (!m_groups.contains(group.id))
                m_groups.insert(group.id, &group);
        }
    }

    // The block that holds `id` or is `id`, following parents; bounded so that cycles and deep chains end.
    std::optional<QString> blockOf(const QString &id) const
    {
        QString current = id;
        // The start counts as the first group: a block seven parents up is still found, one eight
        // up is not.
        for (int examined = 0; examined < SelectionKind::maxBlockSearchDepth; ++examined) {
            const GroupRecord *group = m_groups.value(current);
            if (!group)
                return std::nullopt;
            if (isBlock(group->kind))
                return group->id;
            if (!group->parentId)
                return std::nullopt;
            current = *group->parentId;
        }
        return std::nullopt;
    }

private:
    QHash<QString, const GroupRecord *> m_groups;
};

} // namespace

std::optional<QString> SelectionKind::selectedBlockId(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                                      const std::optional<QString> &selectedGroupId,
                                                      const QSet<QString> &selectedCardIds,
                                                      const QSet<QString> &spatialSelectionGroupIds)
{
    const BlockFinder finder(groups);
    if (selectedGroupId)
        return finder.blockOf(*selectedGroupId);
    if (selectedCardIds.isEmpty() && spatialSelectionGroupIds.isEmpty())
        return std::nullopt;

    std::optional<QString> candidate;
    // A spatially selected id that names no group ends the search with nothing, unlike an unknown
    // card id, which the loop below passes over.
    for (const QString &groupId : CoordinatorOrderings::sortedIdentifiers(spatialSelectionGroupIds)) {
        const std::optional<QString> block = finder.blockOf(groupId);
        if (!block || (candidate && *candidate != *block))
            return std::nullopt;
        candidate = block;
    }
    for (const CardRecord &card : cards) {
        if (!selectedCardIds.contains(card.id))
            continue;
        if (!card.groupId)
            return std::nullopt;
        const std::optional<QString> block = finder.blockOf(*card.groupId);
        // The candidate carries over from the groups: groups in block A and a card in block B give
        // nothing.
        if (!block || (candidate && *candidate != *block))
            return std::nullopt;
        candidate = block;
    }
    // Still empty when no group was selected and no selected id matched a card.
    return candidate;
}

} // namespace zelvo
