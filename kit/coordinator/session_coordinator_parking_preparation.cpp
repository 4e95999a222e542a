// Canvas preparation: the thumbnail-host probe and the normalized source roots.

#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/base/path_normalization.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/fileref/session_watcher.h"

namespace zelvo {

// Tries the expansion on a copy, so the caller's groups stay as they are. Only this group is
// opened; a collapsed parent stays collapsed in the trial.
bool SessionCoordinator::parentShowsThumbnailsWhenExpanded(const QString &groupId, const QList<GroupRecord> &groups)
{
    QList<GroupRecord> expanded = groups;
    for (GroupRecord &group : expanded) {
        if (group.id == groupId)
            group.collapsed = false;
    }
    return GroupHierarchy::thumbnailHostIds(expanded).contains(groupId);
}

// Tildes are expanded before normalizing. Paths that end up equal share one entry, so the set can
// be smaller than the list.
QSet<QString> SessionCoordinator::normalizedSourceRoots(const QStringList &paths)
{
    QSet<QString> roots;
    for (const QString &path : paths)
        roots.insert(SessionWatcher::normalize(expandTilde(path)));
    return roots;
}

} // namespace zelvo
