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

} // namespace

NoticeStackInsets OverlayGeometry::noticeStackInsets(const SessionWindowFrames &frames,
                                                     const std::optional<QRectF> &trailingIsland, qreal minimumWidth)
{
    const QRectF area = canvasRect(frames);
    const std::optional<QRectF> &identity = frames.identityIslandFrame;
    const qreal leading = identity ? nonNegative(identity->right() + 12 - area.left()) : 0;

    // On the island row, between the identity island and the whole trailing column.
    const qreal rowTrailing = trailingIsland ? nonNegative(area.right() - (trailingIsland->left() - 12)) : 0;
    const qreal rowRoom = nonNegative(area.width()) - leading - rowTrailing;
    if (rowRoom >= minimumWidth)
        return {leading, rowTrailing, 0};
    if (!trailingIsland || !frames.controlsFrame)
        return {0, 0, 0};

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
        return {0, 0, bandHeight + 12};
    const qreal leftOfResults = nonNegative(results->left() - area.left() - 12);
    if (minimumWidth <= leftOfResults)
        return {0, area.width() - leftOfResults, bandHeight + 12};
    return {0, 0, std::max(bandBottom, results->bottom()) - bandTop + 12};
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

qreal OverlayGeometry::noticeStackMinimumWidth(qreal noticeStackWidth)
{
    return std::max(noticeStackWidth, qreal(200));
}

} // namespace zelvo
