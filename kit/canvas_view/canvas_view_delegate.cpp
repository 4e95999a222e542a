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

void CanvasViewDelegate::didMoveCards(CanvasView &view, const QList<CardMove> &moves,
                                      const QList<CardGroupChange> &groupChanges)
{
    didMoveCards(view, moves);
    for (const CardGroupChange &change : groupChanges)
        didMoveCardToGroup(view, change.cardId, change.targetGroupId);
}

void CanvasViewDelegate::didMoveCards(CanvasView &view, const QList<CardMove> &moves,
                                      const QList<CardGroupChange> &groupChanges, const CanvasZIslandRaiseRequest &)
{
    didMoveCards(view, moves, groupChanges);
}

void CanvasViewDelegate::runCommand(CanvasView &, const QString &, const nlohmann::json &) {}

void CanvasViewDelegate::didChangeSelection(CanvasView &view, const QSet<QString> &cardIds, const QSet<QString> &)
{
    didChangeSelection(view, cardIds);
}

bool CanvasViewDelegate::didDropExternalPasteboard(CanvasView &view, const QMimeData &data, QPointF canvasPoint)
{
    QList<QUrl> files;
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    if (files.isEmpty())
        return false;
    didDropFiles(view, files, canvasPoint);
    return true;
}

void CanvasViewDelegate::didMoveGroups(CanvasView &view, const QList<GroupFrame> &frames,
                                       const QList<CardMove> &cardMoves)
{
    for (const GroupFrame &frame : frames)
        didMoveGroup(view, frame.groupId, frame.frame);
    if (!cardMoves.isEmpty())
        didMoveCards(view, cardMoves);
}

void CanvasViewDelegate::didMoveGroups(CanvasView &view, const QList<GroupFrame> &frames,
                                       const QList<CardMove> &cardMoves, const CanvasZIslandRaiseRequest &)
{
    didMoveGroups(view, frames, cardMoves);
}

void CanvasViewDelegate::didDropSelection(CanvasView &view, const CanvasSelectionDrop &drop)
{
    // Group and parent changes of a selection drop are the controller's to handle; the fallback moves only.
    didMoveGroups(view, drop.groupFrames, drop.cardMoves, drop.raiseIslands);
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
