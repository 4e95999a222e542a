#pragma once

// The grid walks shared by the indexes that file ids by the 512 × 512 cells their frames reach
// (`CanvasCardSpatialIndex` and the waiting group frames of the canvas view). Internal to those indexes.

#include "kit/canvas_model/canvas_card_spatial_index.h"

#include <cmath>
#include <limits>
#include <utility>

namespace zelvo::spatial_cells {

using Cell = CanvasCardSpatialIndex::Cell;
using CellRange = CanvasCardSpatialIndex::CellRange;
using Cells = QHash<Cell, QList<QString>>;

inline bool isFinite(const QRectF &rect)
{
    return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right())
        && std::isfinite(rect.bottom());
}

template<typename Visit>
void forEachCell(const CellRange &range, Visit visit)
{
    for (qint64 y = range.min.y; y <= range.max.y; ++y) {
        for (qint64 x = range.min.x; x <= range.max.x; ++x)
            visit(Cell{qint32(x), qint32(y)});
    }
}

/// How many cells the range holds, clamped to the largest qint64 (a range may span the whole 32-bit grid).
inline qint64 cellCount(const CellRange &range)
{
    const double width = double(range.max.x) - double(range.min.x) + 1;
    const double height = double(range.max.y) - double(range.min.y) + 1;
    const double count = width * height;
    return count > 1e18 ? std::numeric_limits<qint64>::max() : qint64(count);
}

inline bool inRange(const Cell &cell, const CellRange &range)
{
    return cell.x >= range.min.x && cell.x <= range.max.x && cell.y >= range.min.y && cell.y <= range.max.y;
}

/// Adds the id to every cell of the range; the id must be held in none of them yet.
inline void insertIntoCells(Cells &cells, const QString &id, const CellRange &range)
{
    forEachCell(range, [&](const Cell &cell) { cells[cell].append(id); });
}

/// Removes the id from every cell of the range, dropping cells left empty.
inline void eraseFromCells(Cells &cells, const QString &id, const CellRange &range)
{
    forEachCell(range, [&](const Cell &cell) {
        const auto it = cells.find(cell);
        if (it == cells.end())
            return;
        QList<QString> &held = *it;
        const qsizetype at = held.indexOf(id);
        if (at < 0)
            return;
        // The order is none in particular: the last id takes the place of the one that goes.
        if (at != held.size() - 1)
            held[at] = std::move(held.last());
        held.removeLast();
        if (held.isEmpty())
            cells.erase(it);
    });
}

} // namespace zelvo::spatial_cells
