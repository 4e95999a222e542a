/*
 * Checks how a card count becomes a column count and a list of row ranges, using one table for
 * both functions.
 */
#include "kit/canvas_model/compare_grid.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using CompareGrid::RowRange;

TEST(CompareGridTest, ColumnsAndRowsForEachCount)
{
    struct Row
    {
        int count;
        int columns;
        QList<RowRange> rows;
    };
    // Ranges are half-open and the last row may be short: 7 cards in 3 columns end with {6, 7}.
    // Counts of zero or below give one column and no rows.
    const Row rows[] = {
        {-3, 1, {}},
        {0, 1, {}},
        {1, 1, {{0, 1}}},
        {2, 2, {{0, 2}}},
        {3, 3, {{0, 3}}},
        {4, 2, {{0, 2}, {2, 4}}},
        {5, 3, {{0, 3}, {3, 5}}},
        {7, 3, {{0, 3}, {3, 6}, {6, 7}}},
        {9, 3, {{0, 3}, {3, 6}, {6, 9}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(CompareGrid::columns(row.count), row.columns);
        EXPECT_EQ(CompareGrid::rowRanges(row.count), row.rows);
    }
}

} // namespace
} // namespace zelvo
