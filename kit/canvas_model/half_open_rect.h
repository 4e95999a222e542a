#pragma once

#include <QPointF>
#include <QRectF>

namespace zelvo {

// Canvas rectangles are half-open: they hold their left and top edges but not their right and bottom ones, so a
// point on an edge shared by two lanes or cells belongs to the next one. QRectF's own tests include every edge.

/// Whether the point lies in [minX, maxX) × [minY, maxY).
inline bool halfOpenContains(const QRectF &rect, QPointF point)
{
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

/// Whether the two rectangles overlap in an area of positive size; touching edges do not intersect.
inline bool halfOpenIntersects(const QRectF &a, const QRectF &b)
{
    const QRectF p = a.normalized();
    const QRectF q = b.normalized();
    return p.left() < q.right() && q.left() < p.right() && p.top() < q.bottom() && q.top() < p.bottom();
}

} // namespace zelvo
