#pragma once

#include <vector>

class QColor;
class QPainter;

namespace zelvo {

/// Fills the dots of a lattice as `side`-pixel squares at every pairing of a column and a row, both in device pixels
/// with the painter's world transform taken as identity. When the world transform is identity and the squares of
/// a row do not overlap, one row of dots is drawn once into a strip and the strip is blended at every row: a few
/// hundred blits instead of tens of thousands of tiny fills, with the same pixels as filling each square. Otherwise
/// each square is filled.
void paintDotSquares(QPainter &painter, const std::vector<int> &columns, const std::vector<int> &rows, int side,
                     const QColor &color);

} // namespace zelvo
