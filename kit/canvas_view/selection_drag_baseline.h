#pragma once

#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/canvas_view/pointer_session.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

struct CanvasHitState;
struct CanvasSnapshot;

/// The frozen picture a drag of groups and cards starts from, and the element that stands for a selection drag.
/// Everything reads the snapshot on screen, the selection and the layers; nothing changes state.
namespace SelectionDrag {

/// What the drags read besides the layers: the selection and the thumbnail grids on screen.
struct Inputs
{
    const CanvasSnapshot *snapshot = nullptr;
    QSet<QString> selectedCardIds;
    QSet<QString> selectedGroupIds;
    QHash<QString, GroupThumbnailLayout> thumbnailLayouts;
};

/// Where a card is drawn: its cell in its group's thumbnail grid, else its stored origin.
QPointF visualOrigin(const CardRecord &card, const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts);

/// Nothing without a snapshot or without a selected group.
std::optional<SelectionDragBaseline> baseline(const Inputs &inputs, const CanvasHitState &layers, QPointF origin);

/// The selected element through which the pressed card or group moves: the card itself when it is selected on its
/// own, else the selected group it lies in (walking up through parents).
std::optional<SelectionDragBaseline::Anchor> anchor(const CanvasSnapshot *snapshot,
                                                    const std::optional<QString> &cardId,
                                                    const std::optional<QString> &groupId,
                                                    const SelectionDragBaseline &baseline);

struct AnchorElement
{
    QString id;
    QPointF center;
    QRectF frame;
    std::optional<QString> home;
    std::optional<QString> sourceGroup;
};

/// The anchor's frame now, its home and source group; nothing when its layer or record is gone.
std::optional<AnchorElement> anchorElement(const CanvasSnapshot *snapshot, const CanvasHitState &layers,
                                           const SelectionDragBaseline &baseline);

/// A dragged group and what moves with it: its child groups' stored and drawn frames and every member card.
GroupDragBaseline groupBaseline(const CanvasSnapshot &snapshot, const CanvasHitState &layers, const QString &groupId,
                                const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts);

} // namespace SelectionDrag

} // namespace zelvo
