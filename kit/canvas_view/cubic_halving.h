#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <functional>

namespace zelvo {

/// A cubic Bézier curve: start, two control points, end.
using CubicPoints = std::array<QPointF, 4>;

/// The bounds of the curve's four points, which hold the curve.
QRectF cubicControlBounds(const CubicPoints &cubic);

/// Calls `span` for the spans of `cubic` that may reach `area` (their points' bounds meet it), in order along the
/// curve: a span that crosses the area's edge, or whose bounds are wider or taller than `largest`, is halved (the two
/// halves are the same curve, exactly), at most `depth` times; spans wholly outside are left out.
void forEachCubicSpanWithin(const CubicPoints &cubic, const QRectF &area, qreal largest, int depth,
                            const std::function<void(const CubicPoints &span)> &span);

} // namespace zelvo
