// Canvas preparation: the pre-drawn rectangle of a space, the thumbnail-host probe and the normalized source roots.

#include "kit/coordinator/session_coordinator.h"

#include "kit/base/path_normalization.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/database/session_record.h"
#include "kit/fileref/session_watcher.h"
#include "kit/store/session_store.h"

namespace zelvo {

namespace {

// The window the preparation draws ahead for; no measured window size is used.
constexpr double referenceWindowWidth = 2560;
constexpr double referenceWindowHeight = 1600;

} // namespace

std::optional<QRectF> SessionCoordinator::storedViewportRect(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QString &sessionId)
{
    CanvasViewport viewport;
    try {
        const std::optional<QString> stored = SessionStore(db).session(sessionId).canvasViewport;
        if (!stored)
            return std::nullopt;
        viewport = CanvasViewport::fromStoredJson(*stored);
    } catch (const std::exception &) {
        // A missing space, a failed read or an undecodable viewport: the space opens with nothing drawn ahead.
        return std::nullopt;
    }
    if (!(viewport.scale > 0))
        return std::nullopt;
    const double width = referenceWindowWidth / viewport.scale;
    const double height = referenceWindowHeight / viewport.scale;
    const double x = -viewport.x / viewport.scale;
    const double y = -viewport.y / viewport.scale;
    return QRectF(x - width / 2, y - height / 2, width * 2, height * 2);
}

bool SessionCoordinator::parentShowsThumbnailsWhenExpanded(const QString &groupId, const QList<GroupRecord> &groups)
{
    QList<GroupRecord> expanded = groups;
    for (GroupRecord &group : expanded) {
        if (group.id == groupId)
            group.collapsed = false;
    }
    return GroupHierarchy::thumbnailHostIds(expanded).contains(groupId);
}

QSet<QString> SessionCoordinator::normalizedSourceRoots(const QStringList &paths)
{
    QSet<QString> roots;
    for (const QString &path : paths)
        roots.insert(SessionWatcher::normalize(expandTilde(path)));
    return roots;
}

} // namespace zelvo
