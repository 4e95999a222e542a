#pragma once

#include <QRectF>

class QColor;
class QImage;
class QPainter;
class QPainterPath;
class QPixmap;
class QPointF;

namespace zelvo {

// The raster engine hands one fill of more than about a hundred spans (rows, or pieces of rows) to the
// application's global thread pool and waits for it. Waking the pool costs more than the few hundred pixels of a
// card's or a region's rows take to fill here, and the global pool is not ours to load. These draw the same pixels
// in pieces that each stay under that size.

/// Fills `outline`, a rectangle `rect` rounded by `cornerRadius` (both ways, every corner: what
/// `QPainterPath::addRoundedRect(rect, r, r)` gives), as an antialiased `painter.fillPath(outline, color)` would,
/// pixel for pixel: the rows of the corners as that fill clipped to bands of rows, the inner rows as their fully
/// covered middle (filled without smoothing, which blends a covered pixel alike) and their two partial edge
/// columns. False, with nothing drawn, unless the painter antialiases and only scales and moves.
bool fillRoundedInBands(QPainter &painter, const QPainterPath &outline, const QRectF &rect, qreal cornerRadius,
                        const QColor &color);

/// `painter.drawImage(target, image, source)`, clipped to bands of device rows when the target spans many of them.
void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source);

/// `painter.fillRect(rect, color)`, clipped to bands of device rows when the rectangle spans many of them.
void fillRectInBands(QPainter &painter, const QRectF &rect, const QColor &color);

/// `painter.drawPixmap(at, pixmap)` under a turning transform (a lifted card's face), clipped to bands of device rows
/// whose edges cross few enough pixels; drawn at once under any other transform.
void drawTurnedPixmapInBands(QPainter &painter, const QPointF &at, const QPixmap &pixmap);

} // namespace zelvo
