#include "kit/canvas_view/canvas_view_delegate.h"

namespace zelvo {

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

void CanvasViewDelegate::didChangeSelection(CanvasView &view, const QSet<QString> &cardIds, const QSet<QString> &)
{
    didChangeSelection(view, cardIds);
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

} // namespace zelvo
