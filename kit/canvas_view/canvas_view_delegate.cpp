/*
 * Supplies the fallback behaviour for a controller that overrides only the pure operations, mostly
 * by turning a wide request into a narrower virtual call. Group layout editing asks
 * `allowsOrderChanges`, which asks `menuContext`, so overriding the menu context alone settles
 * both answers.
 */
#include "kit/canvas_view/canvas_view_delegate.h"

#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/canvas_view.h"

#include <QMimeData>

#include <nlohmann/json.hpp>

namespace zelvo {

bool CanvasViewDelegate::canEditGroupLayout(CanvasView &view, const QString &)
{
    return allowsOrderChanges(view);
}

nlohmann::json CanvasViewDelegate::runCommand(CanvasView &, const QString &, const nlohmann::json &)
{
    return nullptr;
}

void CanvasViewDelegate::didChangeSelection(CanvasView &view, const QSet<QString> &cardIds, const QSet<QString> &)
{
    // The group ids are dropped here; a controller that needs them has to override the
    // three-argument overload.
    didChangeSelection(view, cardIds);
}

bool CanvasViewDelegate::didDropExternalPasteboard(CanvasView &view, const QMimeData &data, QPointF canvasPoint)
{
    QList<QUrl> files;
    // Other URLs are skipped: a drop of one local file and one web link hands over a list of one.
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    if (files.isEmpty())
        return false;
    didDropFiles(view, files, canvasPoint);
    return true;
}

bool CanvasViewDelegate::canToggleGroupCollapse(CanvasView &view, const QString &groupId)
{
    const std::optional<CanvasSnapshot> &snapshot = view.currentSnapshot();
    return !GroupHierarchy::isExpandLocked(groupId, snapshot ? snapshot->groups : QList<GroupRecord>());
}

bool CanvasViewDelegate::allowsOrderChanges(CanvasView &view)
{
    return !menuContext(view).isArchived;
}

} // namespace zelvo
