#pragma once

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

namespace zelvo {

class CanvasView;

/// The one channel from the canvas view to its controller. Operations with a body fall back on the narrower ones,
/// so a controller that implements only the pure operations still receives every gesture.
class CanvasViewDelegate
{
public:
    using CardMove = CanvasSelectionDrop::CardMove;
    using CardGroupChange = CanvasSelectionDrop::CardGroupChange;
    using GroupFrame = CanvasSelectionDrop::GroupFrame;

    virtual ~CanvasViewDelegate() = default;

    virtual void didMoveCards(CanvasView &view, const QList<CardMove> &moves) = 0;
    virtual void didMoveCards(CanvasView &view, const QList<CardMove> &moves,
                              const QList<CardGroupChange> &groupChanges);
    virtual void didMoveCards(CanvasView &view, const QList<CardMove> &moves,
                              const QList<CardGroupChange> &groupChanges, const CanvasZIslandRaiseRequest &raise);
    virtual void didChangeSelection(CanvasView &view, const QSet<QString> &cardIds) = 0;
    virtual void didChangeSelection(CanvasView &view, const QSet<QString> &cardIds, const QSet<QString> &groupIds);
    virtual void didMoveCardToGroup(CanvasView &view, const QString &cardId, const std::optional<QString> &groupId) = 0;
    virtual void didMoveGroup(CanvasView &view, const QString &groupId, const QRectF &frame) = 0;
    virtual void didMoveGroups(CanvasView &view, const QList<GroupFrame> &frames, const QList<CardMove> &cardMoves);
    virtual void didMoveGroups(CanvasView &view, const QList<GroupFrame> &frames, const QList<CardMove> &cardMoves,
                               const CanvasZIslandRaiseRequest &raise);
    virtual void didDropSelection(CanvasView &view, const CanvasSelectionDrop &drop);
    virtual void didChangeViewport(CanvasView &view, const CanvasViewport &viewport) = 0;
};

} // namespace zelvo
