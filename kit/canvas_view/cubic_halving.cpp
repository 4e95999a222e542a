#include "kit/canvas_view/cubic_halving.h"

#include <algorithm>

namespace zelvo {

QRectF cubicControlBounds(const CubicPoints &cubic)
{
    const auto [left, right] = std::minmax({cubic[0].x(), cubic[1].x(), cubic[2].x(), cubic[3].x()});
    const auto [top, bottom] = std::minmax({cubic[0].y(), cubic[1].y(), cubic[2].y(), cubic[3].y()});
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void forEachCubicSpanWithin(const CubicPoints &cubic, const QRectF &area, qreal largest, int depth,
                            const std::function<void(const CubicPoints &span)> &span)
{
    const QRectF bounds = cubicControlBounds(cubic);
    // Compared side by side: a straight span along an axis has bounds of no width, and QRectF's tests take those as
    // meeting nothing.
    if (bounds.right() < area.left() || bounds.left() > area.right() || bounds.bottom() < area.top()
        || bounds.top() > area.bottom())
        return;
    const bool within = bounds.left() >= area.left() && bounds.right() <= area.right() && bounds.top() >= area.top()
                        && bounds.bottom() <= area.bottom();
    if (depth <= 0 || (within && bounds.width() <= largest && bounds.height() <= largest)) {
        span(cubic);
        return;
    }
    // De Casteljau at one half.
    const QPointF a = (cubic[0] + cubic[1]) / 2, b = (cubic[1] + cubic[2]) / 2, c = (cubic[2] + cubic[3]) / 2;
    const QPointF d = (a + b) / 2, e = (b + c) / 2;
    const QPointF m = (d + e) / 2;
    forEachCubicSpanWithin({cubic[0], a, d, m}, area, largest, depth - 1, span);
    forEachCubicSpanWithin({m, e, c, cubic[3]}, area, largest, depth - 1, span);
}

} // namespace zelvo
