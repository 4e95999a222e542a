#pragma once

#include <QList>

namespace zelvo {

/// The grid shape of the compare overlay: how many columns n compared items use, and which items share a row.
namespace CompareGrid {

/// The half-open range of item indices `start` ..< `end`.
struct RowRange
{
    int start = 0;
    int end = 0;

    friend bool operator==(const RowRange &, const RowRange &) = default;
};

/// 1 below 2 items, 2 for 2, 3 for 3, 2 for 4 (a 2 × 2 grid), 3 from 5 on.
int columns(int count);
/// The rows in order; only the last may be shorter. None for a count of 0 or less.
QList<RowRange> rowRanges(int count);

} // namespace CompareGrid

} // namespace zelvo
