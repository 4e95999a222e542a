/*
 * Picks a column count for the compared items and cuts their indices into consecutive rows of that
 * width.
 */
#include "kit/canvas_model/compare_grid.h"

#include <algorithm>

namespace zelvo::CompareGrid {

int columns(int count)
{
    if (count < 2)
        return 1;
    if (count == 4)
        return 2;
    return std::min(count, 3);
}

QList<RowRange> rowRanges(int count)
{
    QList<RowRange> rows;
    if (count <= 0)
        return rows;
    const int c = columns(count);
    // Counting in 64 bits keeps start + c from overflowing near the int maximum; 5 items give 0
    // ..< 3 and 3 ..< 5.
    for (qint64 start = 0; start < count; start += c)
        rows.append({int(start), int(std::min<qint64>(start + c, count))});
    return rows;
}

} // namespace zelvo::CompareGrid
