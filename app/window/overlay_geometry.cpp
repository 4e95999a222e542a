#include "app/window/overlay_geometry.h"

#include <algorithm>
#include <cmath>

namespace zelvo {
namespace {

// max(value, 0) where a negative or not-a-number result counts as 0.
qreal nonNegative(qreal value)
{
    return std::isnan(value) || value < 0 ? 0 : value;
}

// While the canvas area has not reported its frame, only its width is known.
QRectF canvasRect(const SessionWindowFrames &frames)
{
    if (frames.canvasAreaFrame)
        return *frames.canvasAreaFrame;
    return QRectF(0, 0, frames.canvasAreaWidth, 0);
}

// The stack's top padding in the canvas area: 19 on the island row, 14 below the band it drops under.
constexpr qreal overlayRowTop = 19;
constexpr qreal overlayDroppedBase = 14;

// The room the rail (with its open flyout) takes from the leading side of a stack whose top is `stackTop` in the
// canvas area; nothing when the stack ends above the rail.
qreal overlayRailLeading(const SessionWindowFrames &frames, const QRectF &area, qreal stackTop)
{
    if (!frames.railFrame)
        return 0;
    const QRectF &rail = *frames.railFrame;
    const qreal stackBottom = area.top() + stackTop + nonNegative(frames.noticeStackHeight);
    if (!(rail.top() < stackBottom) || rail.isEmpty())
        return 0;
    return nonNegative(rail.right() + 12 - area.left());
}

// Below a band: clear of the trailing column where it reaches that far down and of the rail where the room allows;
// the column first, since the notices stand above it while the rail's flyout stands above them.
NoticeStackInsets overlayDroppedBelow(const SessionWindowFrames &frames, const QRectF &area,
                               const std::optional<QRectF> &column, qreal top, qreal trailing, qreal minimumWidth)
{
    const qreal stackTop = overlayDroppedBase + top;
    const qreal leading = overlayRailLeading(frames, area, stackTop);
    qreal columnTrailing = trailing;
    if (column && area.top() + stackTop < column->bottom())
        columnTrailing = std::max(trailing, nonNegative(area.right() - (column->left() - 12)));
    const qreal width = nonNegative(area.width());
    for (const qreal candidateTrailing : {columnTrailing, trailing}) {
        if (minimumWidth <= width - candidateTrailing - leading)
            return {leading, candidateTrailing, top};
        if (minimumWidth <= width - candidateTrailing) {
            if (leading <= 0)
                return {0, candidateTrailing, top};
            // The rail's open flyout would cover the stack: it goes below the rail instead, clear of the column
            // where that still reaches down there.
            const qreal belowRail = nonNegative(frames.railFrame->bottom() + 12 - area.top() - overlayDroppedBase);
            const bool besideColumn = column && area.top() + overlayDroppedBase + belowRail < column->bottom();
            const qreal clearOfColumn = besideColumn ? std::max(trailing, columnTrailing) : trailing;
            return {0, minimumWidth <= width - clearOfColumn ? clearOfColumn : trailing, belowRail};
        }
    }
    return {0, trailing, top};
}

} // namespace

NoticeStackInsets OverlayGeometry::noticeStackInsets(const SessionWindowFrames &frames,
                                                     const std::optional<QRectF> &trailingIsland, qreal minimumWidth)
{
    const QRectF area = canvasRect(frames);
    const std::optional<QRectF> &identity = frames.identityIslandFrame;
    const qreal leading = std::max(identity ? nonNegative(identity->right() + 12 - area.left()) : 0,
                                   overlayRailLeading(frames, area, overlayRowTop));

    // On the island row, between the identity island and the whole trailing column.
    const qreal rowTrailing = trailingIsland ? nonNegative(area.right() - (trailingIsland->left() - 12)) : 0;
    const qreal rowRoom = nonNegative(area.width()) - leading - rowTrailing;
    if (rowRoom >= minimumWidth)
        return {leading, rowTrailing, 0};
    if (!trailingIsland || !frames.controlsFrame) {
        // Without trailing islands the row is the identity island's alone: the stack goes below it, never over it.
        if (!identity)
            return {0, 0, 0};
        return overlayDroppedBelow(frames, area, trailingIsland, nonNegative(identity->height()) + 12, 0, minimumWidth);
    }

    // Beside the control island alone: the preview island to its left may be covered.
    const QRectF controls = *frames.controlsFrame;
    const qreal controlsTrailing = nonNegative(area.right() - (controls.left() - 12));
    if (minimumWidth <= area.width() - leading - controlsTrailing)
        return {leading, controlsTrailing, 0};

    // Below the island band.
    const QRectF reference = identity ? *identity : controls;
    const qreal bandTop = std::min(controls.top(), reference.top());
    const qreal bandBottom = std::max(reference.bottom(), controls.bottom());
    const qreal bandHeight = bandBottom - bandTop;
    const std::optional<QRectF> results = frames.searchExpanded ? frames.searchResultsFrame : std::nullopt;
    if (!results)
        return overlayDroppedBelow(frames, area, trailingIsland, bandHeight + 12, 0, minimumWidth);
    const qreal leftOfResults = nonNegative(results->left() - area.left() - 12);
    if (minimumWidth <= leftOfResults)
        return overlayDroppedBelow(frames, area, trailingIsland, bandHeight + 12, area.width() - leftOfResults,
                                   minimumWidth);
    const qreal belowResults = std::max(bandBottom, results->bottom()) - bandTop + 12;
    return overlayDroppedBelow(frames, area, trailingIsland, belowResults, 0, minimumWidth);
}

std::optional<QRectF> OverlayGeometry::searchRevealArea(const SessionWindowFrames &frames)
{
    if (!frames.searchExpanded || !frames.searchOtherResultsExpanded || !frames.canvasAreaFrame
        || !frames.controlsFrame)
        return std::nullopt;
    const QRectF area = *frames.canvasAreaFrame;
    const QRectF controls = *frames.controlsFrame;
    const qreal x = 74;
    const qreal y = controls.bottom() - area.top() + 36 + 12;
    const qreal width = controls.left() - area.left() - 12 - 74;
    const qreal height = area.height() - y - 28 - 28;
    // Written so that not-a-number sizes count as empty too.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    return QRectF(x, y, width, height);
}

QList<QRectF> OverlayGeometry::stackBrowseObstacles(const SessionWindowFrames &frames)
{
    if (!frames.canvasAreaFrame || !frames.controlIslandFrame)
        return {};
    return {frames.controlIslandFrame->translated(-frames.canvasAreaFrame->left(), -frames.canvasAreaFrame->top())};
}

qreal OverlayGeometry::commandBarLift(const SessionWindowFrames &frames)
{
    if (!frames.commandBarNeedsTop || !frames.appDockFrame)
        return 0;
    const qreal width = frames.canvasAreaWidth;
    const qreal available = width - 28;
    const qreal barWidth = std::isnan(available) ? 520 : std::min(available, qreal(520));
    const qreal barRight = width - 14;
    const qreal barLeft = barRight - barWidth;
    const QRectF dock = *frames.appDockFrame;
    if (std::min(barRight, dock.right()) > std::max(barLeft, dock.left()))
        return dock.height() + 8;
    return 0;
}

bool OverlayGeometry::calendarPanelAllowed(bool selectionMovePresent, bool auditDocked, bool editingWorkspace)
{
    return !selectionMovePresent && !auditDocked && !editingWorkspace;
}

std::optional<qreal> OverlayGeometry::identityIslandRoom(const SessionWindowFrames &frames,
                                                        bool previewBesideControls)
{
    if (!frames.controlsFrame)
        return std::nullopt;
    qreal edge = frames.controlsFrame->left();
    if (previewBesideControls && frames.controlIslandFrame)
        edge = std::min(edge, frames.controlIslandFrame->left());
    // 14 before the island, 12 between it and the trailing islands.
    return nonNegative(edge - 14 - 12);
}

qreal OverlayGeometry::noticeStackMinimumWidth(qreal noticeStackWidth)
{
    return std::max(noticeStackWidth, qreal(200));
}

} // namespace zelvo
