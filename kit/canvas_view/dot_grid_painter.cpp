/*
 * Fills a grid of equal squares, one at each crossing of the given columns and rows, which are
 * left and top edges in device pixels. One row of squares is painted into a transparent strip, and
 * the strip is drawn once per row. Where a strip could differ from separate fills, the squares are
 * filled one by one instead.
 */
#include "kit/canvas_view/dot_grid_painter.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace zelvo {

namespace {

// Touching squares pass (columns 0 and 2 with side 2), while a duplicate or descending column
// gives a gap below `side` and fails.
bool columnsApart(const std::vector<int> &columns, int side)
{
    for (size_t i = 1; i < columns.size(); ++i) {
        if (columns[i] - columns[i - 1] < side)
            return false;
    }
    return true;
}

// Leaves its brush set on the painter; the caller's save and restore undo that.
void fillEachSquare(QPainter &painter, const std::vector<int> &columns, const std::vector<int> &rows, int side,
                    const QColor &color, qreal deviceRatio)
{
    QList<QRectF> squares;
    squares.reserve(qsizetype(columns.size() * rows.size()));
    for (const int y : rows) {
        for (const int x : columns)
            squares.append(QRectF(x / deviceRatio, y / deviceRatio, side / deviceRatio, side / deviceRatio));
    }
    painter.setBrush(color);
    painter.drawRects(squares.constData(), int(squares.size()));
}

} // namespace

void paintDotSquares(QPainter &painter, const std::vector<int> &columns, const std::vector<int> &rows, int side,
                     const QColor &color)
{
    Q_ASSERT(side > 0);
    if (columns.empty() || rows.empty())
        return;
    const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Overlapping translucent squares blend twice when filled singly but only once in a strip.
    // Rows need no such test, since each strip is blended separately.
    if (!painter.worldTransform().isIdentity() || !std::is_sorted(columns.begin(), columns.end())
        || !columnsApart(columns, side)) {
        fillEachSquare(painter, columns, rows, side, color, deviceRatio);
        painter.restore();
        return;
    }
    // The strip's squares are written by the same solid fill the squares would get (as the source, over nothing),
    // so blending the strip over the canvas gives each pixel exactly what filling its square over it gives.
    const int left = columns.front();
    // Columns 3, 13 and 23 with side 2 give a width of 22, with squares starting at 0, 10 and 20.
    QImage strip(columns.back() + side - left, side, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        QPainter stripPainter(&strip);
        stripPainter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const int x : columns)
            stripPainter.fillRect(QRect(x - left, 0, side, side), color);
    }
    // Set only after painting, so that the fills above use raw pixels.
    strip.setDevicePixelRatio(deviceRatio);
    for (const int y : rows)
        painter.drawImage(QPointF(left / deviceRatio, y / deviceRatio), strip);
    painter.restore();
}

} // namespace zelvo
