#pragma once

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace zelvo {

/// The outcome of dropping a dragged selection of groups and cards on the canvas, handed by the canvas view to its
/// delegate. Every list keeps the order in which the view listed the items and may be empty.
struct CanvasSelectionDrop
{
    struct GroupFrame
    {
        QString groupId;
        QRectF frame;
    };
    /// No target: the card leaves its group and lies loose on the canvas.
    struct CardGroupChange
    {
        QString cardId;
        std::optional<QString> targetGroupId;
    };
    /// No parent: the group becomes a top-level group.
    struct GroupParentChange
    {
        QString groupId;
        std::optional<QString> parentId;
    };

    QList<GroupFrame> groupFrames;
    QList<CardMove> cardMoves;
    QList<CardGroupChange> cardGroupChanges;
    QList<GroupParentChange> groupParentChanges;
    /// The islands to lift to the top once the drop is applied.
    CanvasZIslandRaiseRequest raiseIslands;
};

} // namespace zelvo
