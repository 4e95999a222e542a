/*
 * Breaks a sequence of measured items into rows and works out their total size and positions,
 * without knowing about widgets. `rows` does the breaking, `sizeThatFits` adds up its result, and
 * `positions` turns the same rows into points, so all of them need the same spacings.
 */
#include "app/window/flow_rows.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo {

// Fills rows greedily, in order. With a width of 100, a spacing of 8 and items 40, 50 and 30 wide,
// the first two take 40 + 8 + 50 = 98; the third would reach 136 and opens a new row.
QList<FlowRows::Row> FlowRows::rows(qreal maxWidth, int count, const Measure &measure, qreal hSpacing)
{
    QList<Row> result;
    Row current;
    qreal usedWidth = 0;
    qreal rowHeight = 0;
    for (int index = 0; index < count; ++index) {
        QSizeF size = measure(index, std::nullopt);
        // An item wider than a whole row is measured again at the row's width and capped to it, as
        // it may grow taller there.
        if (std::isfinite(maxWidth) && maxWidth < size.width()) {
            const QSizeF narrowed = measure(index, maxWidth);
            size = QSizeF(std::min(narrowed.width(), maxWidth), narrowed.height());
        }
        qreal candidate = size.width();
        if (!current.items.isEmpty()) {
            candidate = usedWidth + hSpacing + size.width();
            // An exact fit stays in the row. The first item of a row skips this test, so no empty
            // row arises.
            if (maxWidth < candidate) {
                current.width = usedWidth;
                current.height = rowHeight;
                result.append(current);
                current = Row();
                rowHeight = 0;
                candidate = size.width();
            }
        }
        current.items.append({index, size});
        rowHeight = std::max(rowHeight, size.height());
        usedWidth = candidate;
    }
    if (!current.items.isEmpty()) {
        current.width = usedWidth;
        current.height = rowHeight;
        result.append(current);
    }
    return result;
}

QSizeF FlowRows::sizeThatFits(std::optional<qreal> proposedWidth, int count, const Measure &measure, qreal hSpacing,
                              qreal vSpacing)
{
    const bool finite = proposedWidth && std::isfinite(*proposedWidth);
    // A missing or infinite width never forces a break, so everything lands in one row.
    const QList<Row> built =
        rows(finite ? *proposedWidth : std::numeric_limits<qreal>::infinity(), count, measure, hSpacing);
    qreal height = 0;
    qreal widest = 0;
    for (const Row &row : built) {
        height += row.height;
        widest = std::max(widest, row.width);
    }
    if (!built.isEmpty())
        height += vSpacing * qreal(built.size() - 1);
    // A finite proposal is returned as the width even when the rows are narrower. Two rows 20 and
    // 30 high with a spacing of 6 give a height of 56.
    return QSizeF(finite ? *proposedWidth : widest, height);
}

QList<QPointF> FlowRows::positions(const QList<Row> &rows, QPointF origin, qreal hSpacing, qreal vSpacing)
{
    QList<QPointF> result;
    qreal y = origin.y();
    for (const Row &row : rows) {
        qreal x = origin.x();
        for (const Item &item : row.items) {
            result.append(QPointF(x, y));
            x += item.size.width() + hSpacing;
        }
        // Steps by the row's tallest item, so shorter ones align at the top.
        y += row.height + vSpacing;
    }
    return result;
}

} // namespace zelvo
