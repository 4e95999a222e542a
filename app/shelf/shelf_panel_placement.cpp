/*
 * Works out where the shelf panel and the strip that reveals it go, in a space whose y grows
 * upward, and converts rectangles between that space and Qt's. A ShelfScreenSpace carries the flip
 * line, and fromQt and toQt undo each other with the same subtraction. snap turns a dragged frame
 * into an anchor and passes that anchor through frame, so restoring the anchor with the same size
 * and visible frame gives the same place.
 */
#include "app/shelf/shelf_panel_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

/// Clamped to 0…1; a value that is not a number counts as 0, like one at or below 0.
double shelfPlacementUnitFraction(double fraction)
{
    // Negated because a comparison with NaN is false; `fraction <= 0` would let NaN through to
    // std::min.
    if (!(fraction > 0))
        return 0;
    return std::min(fraction, 1.0);
}

} // namespace

ShelfScreenSpace ShelfScreenSpace::current()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return ShelfScreenSpace(0);
    const QRect geometry = primary->geometry();
    return ShelfScreenSpace(double(geometry.y()) + double(geometry.height()));
}

ShelfRect ShelfScreenSpace::fromQt(const QRectF &rect) const
{
    // QRectF counts as null when width and height are both 0, so the position of such a rectangle
    // is lost here.
    if (rect.isNull())
        return ShelfRect::nullRect();
    // The result's y is the lower edge. With a flip line of 900, y 100 and height 200 become 900 -
    // 100 - 200 = 600.
    return {rect.x(), m_flip - rect.y() - rect.height(), rect.width(), rect.height(), false};
}

QRectF ShelfScreenSpace::toQt(const ShelfRect &rect) const
{
    if (rect.isNull())
        return {};
    return {rect.x, m_flip - rect.y - rect.height, rect.width, rect.height};
}

namespace ShelfPanelPlacement {

ShelfRect frame(const ShelfPanelAnchor &anchor, ShelfSize size, const ShelfRect &visible)
{
    const double x = anchor.edge == ShelfPanelAnchor::Edge::Right ? visible.maxX() - edgeInset - size.width
                                                                  : visible.minX() + edgeInset;
    const double fraction = shelfPlacementUnitFraction(anchor.verticalFraction);
    double y = visible.minY() + fraction * visible.height - size.height / 2;
    y = std::max(y, visible.minY());
    // The inner max matters for a tall panel: 600 high in a frame from 0 to 500, the limit would
    // be -100, and max lifts it back to 0.
    y = std::min(y, std::max(visible.minY(), visible.maxY() - size.height));
    return {x, y, size.width, size.height, false};
}

Snapped snap(const ShelfRect &current, const ShelfRect &visible)
{
    // Compares the left edge with the two left edges the panel could snap to, so the panel's width
    // is already accounted for.
    const double toLeft = std::abs(current.minX() - (visible.minX() + edgeInset));
    const double toRight = std::abs(current.minX() - (visible.maxX() - edgeInset - current.width));
    ShelfPanelAnchor anchor;
    anchor.edge = toLeft > toRight ? ShelfPanelAnchor::Edge::Right : ShelfPanelAnchor::Edge::Left;
    // On a visible frame too low to divide by, the plain offset stands in for the fraction.
    const double offset = current.midY() - visible.minY();
    anchor.verticalFraction = shelfPlacementUnitFraction(visible.height > 1 ? offset / visible.height : offset);
    return {frame(anchor, {current.width, current.height}, visible), anchor};
}

ShelfRect defaultFrame(ShelfSize size, const ShelfRect &visible)
{
    const double x = visible.maxX() - edgeInset - size.width;
    const double y = std::min(std::max(visible.minY(), visible.maxY() - size.height),
                              std::max(visible.minY(), visible.minY() + visible.height / 2 - size.height / 2));
    return {x, y, size.width, size.height, false};
}

ShelfSize panelContentSize(int fileRows, int groupHeaders, bool includesHint)
{
    Q_ASSERT(fileRows >= 0 && groupHeaders >= 0);
    const double base = includesHint ? 76 : 36;
    double list = 0;
    // Three files under one header without a notice: 36 + 156 + 28 + 8 = 228. Eight files alone
    // would need 460 and are cut to 420.
    if (fileRows + groupHeaders > 0)
        list = 52.0 * fileRows + 28.0 * groupHeaders + 8;
    else if (!includesHint)
        list = 108;
    return {232, std::min(base + list, 420.0)};
}

} // namespace ShelfPanelPlacement

namespace ShelfCanvasDragTarget {

ShelfRect hiddenZone(const std::optional<ShelfPanelAnchor> &anchor, const ShelfRect &visible)
{
    if (visible.isEmpty())
        return ShelfRect::nullRect();
    const double w = std::min(visible.width, zoneWidth);
    const double h = std::min(visible.height, zoneHeight);
    const double fraction = shelfPlacementUnitFraction(anchor ? anchor->verticalFraction : 0.5);
    double y = visible.minY() + fraction * visible.height - h / 2;
    y = std::max(y, visible.minY());
    // Needs no inner max as in frame(), since h is at most the visible height.
    y = std::min(y, visible.maxY() - h);
    const bool left = anchor && anchor->edge == ShelfPanelAnchor::Edge::Left;
    const double x = left ? visible.minX() : visible.maxX() - w;
    return {x, y, w, h, false};
}

} // namespace ShelfCanvasDragTarget

} // namespace zelvo
