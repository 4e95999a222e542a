#pragma once

#include <QPointF>
#include <QRectF>

#include <cmath>
#include <limits>

namespace zelvo {

// Canvas coordinates come from stored rows and may lie anywhere in the double range. Sums near its ends would
// overflow to infinity (and a later difference to NaN), which JSON cannot carry; they stop at the largest finite
// value instead.

/// The value itself when finite; the nearest finite end of the range for an infinity; 0 for NaN.
inline double finiteCoordinate(double value)
{
    if (std::isfinite(value))
        return value;
    if (std::isnan(value))
        return 0;
    return value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
}

/// a + b, held within the finite range.
inline double clampedSum(double a, double b)
{
    return finiteCoordinate(finiteCoordinate(a) + finiteCoordinate(b));
}

inline QPointF finitePoint(QPointF point)
{
    return QPointF(finiteCoordinate(point.x()), finiteCoordinate(point.y()));
}

/// The rectangle with every field finite (its far edges may then lie beyond the range and are not used).
inline QRectF finiteRect(const QRectF &rect)
{
    return QRectF(finiteCoordinate(rect.x()), finiteCoordinate(rect.y()), finiteCoordinate(rect.width()),
                  finiteCoordinate(rect.height()));
}

/// A frame a group may take: every field finite, width and height above zero. Operations refuse any other one
/// rather than store it.
inline bool isUsableGroupFrame(const QRectF &frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height()) && frame.width() > 0 && frame.height() > 0;
}

} // namespace zelvo
