#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zelvo {

/// Rounded boxes (a fill, an inner border) drawn the cheap way when the painter only scales and moves: the
/// straight runs as pixel-aligned rectangles without antialiasing, the four corners copied from a small image drawn
/// once per device radius, border width and colours. Large group regions then cost a few rectangle fills instead of
/// an antialiased path fill per frame, and look the same to within the rounding of their edges to device pixels.
/// GUI thread only.
namespace RoundedBoxPainter {

/// Draws `rect` (painter coordinates) with corner `radius`, filled with `fill` and bordered inside its edge by
/// `borderWidth` of `border`, as `QPainter::fillPath` and a stroke inset by half the width would. Answers false,
/// drawing nothing, when the painter rotates, shears or scales unevenly, or the box is too large for a cached corner;
/// the caller draws the path then.
bool paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
           qreal borderWidth);

/// Corner images made since the start or the last `clear()` (for tests and the benchmark's report).
int cachedCornerCount();
void clear();

} // namespace RoundedBoxPainter

} // namespace zelvo
