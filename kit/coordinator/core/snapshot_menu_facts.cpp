#include "kit/coordinator/core/snapshot_menu_facts.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"

namespace zelvo {

SnapshotMenuFacts SnapshotMenuFacts::of(const CanvasSnapshot &snapshot)
{
    SnapshotMenuFacts facts;
    facts.hasRelocationTargets = !GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards).isEmpty();
    if (const QSet<QString> hosts = GroupHierarchy::thumbnailHostIds(snapshot.groups); !hosts.isEmpty()) {
        for (const CardRecord &card : snapshot.cards) {
            if (card.groupId && hosts.contains(*card.groupId))
                facts.thumbnailTileCardIds.insert(card.id);
        }
    }
    return facts;
}

} // namespace zelvo
