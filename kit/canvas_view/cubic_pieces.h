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

/// Calls `piece` for the pieces of `cubic` that may reach `area` (their points' bounds meet it), in order along the
/// curve: a piece that crosses the area's edge, or whose bounds are wider or taller than `largest`, is halved (the two
/// halves are the same curve, exactly), at most `depth` times; pieces wholly outside are left out.
void forEachCubicPieceWithin(const CubicPoints &cubic, const QRectF &area, qreal largest, int depth,
                             const std::function<void(const CubicPoints &piece)> &piece);

} // namespace zelvo
