/*
 * Boils one snapshot down to the menus' flags, counts and tile ids, passing over the groups first
 * and then the cards.
 */
#include "kit/coordinator/core/snapshot_menu_facts.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"

namespace zelvo {

SnapshotMenuFacts SnapshotMenuFacts::of(const CanvasSnapshot &snapshot)
{
    SnapshotMenuFacts facts;
    facts.hasRelocationTargets = !GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards).isEmpty();
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId)
            continue;
        ++facts.topLevelGroupCount;
        // Sticky once true; a stow anchor on a nested group alone leaves it false.
        facts.hasStowedGroups = facts.hasStowedGroups || group.stowAnchor.has_value();
    }
    const QSet<QString> hosts = GroupHierarchy::thumbnailHostIds(snapshot.groups);
    for (const CardRecord &card : snapshot.cards) {
        // With three cards, one ungrouped and one in a host, looseCardCount is 1 and one id is
        // inserted.
        if (!card.groupId)
            ++facts.looseCardCount;
        else if (hosts.contains(*card.groupId))
            facts.thumbnailTileCardIds.insert(card.id);
    }
    facts.cardCount = int(snapshot.cards.size());
    return facts;
}

} // namespace zelvo
