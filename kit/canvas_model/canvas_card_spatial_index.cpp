/*
 * Keeps the same cards in two forms: the cells narrow a query down to candidates, and the stored
 * frames decide which of them really match. Changes go through `moveCard` for one card or
 * `replaceAll` for the whole set; both leave the two forms in agreement and advance the
 * generation. Since a cell may hold cards that merely reach into it elsewhere, no query returns an
 * id on the strength of its cell alone.
 */
#include "kit/canvas_model/canvas_card_spatial_index.h"

#include "kit/canvas_model/canvas_spatial_cells.h"
#include "kit/canvas_model/half_open_rect.h"

#include <QHashFunctions>

#include <cmath>
#include <limits>
#include <utility>

namespace zelvo {

using namespace spatial_cells;

size_t qHash(const CanvasCardSpatialIndex::Cell &cell, size_t seed) noexcept
{
    return qHashMulti(seed, cell.x, cell.y);
}

qint32 CanvasCardSpatialIndex::cellCoordinate(double v)
{
    // Rounds down, not towards zero, so that cells are equally wide on both sides of the origin:
    // 511 is in cell 0, 512 in cell 1 and -1 in cell -1.
    const double cell = std::floor(v / cellSize);
    // The limits are tested before the conversion because converting a double outside the
    // integer's range is undefined. NaN would pass both tests, so callers check for finite values
    // first.
    if (cell <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (cell >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(cell);
}

CanvasCardSpatialIndex::CellRange CanvasCardSpatialIndex::cellRange(const QRectF &rect)
{
    // Inserting and erasing a frame that isn't finite both end up at this one cell, so such a card
    // can still be removed.
    if (!isFinite(rect))
        return {};
    // A negative width or height is turned round first, so that the range's minimum never exceeds
    // its maximum.
    const QRectF r = rect.normalized();
    return {{cellCoordinate(r.left()), cellCoordinate(r.top())}, {cellCoordinate(r.right()), cellCoordinate(r.bottom())}};
}

void CanvasCardSpatialIndex::replaceAll(const QHash<QString, QRectF> &newFrames)
{
    // Emptied before the inserts, which expect ids that no cell holds yet.
    cells.clear();
    frames = newFrames;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        insert(it.key(), it.value());
    // The lists grew by doubling; the index of a whole space is then kept as long as the space is open.
    for (QList<QString> &held : cells)
        held.squeeze();
    ++generation;
}

void CanvasCardSpatialIndex::insert(const QString &id, const QRectF &frame)
{
    insertIntoCells(cells, id, cellRange(frame));
}

void CanvasCardSpatialIndex::erase(const QString &id, const QRectF &frame)
{
    eraseFromCells(cells, id, cellRange(frame));
}

void CanvasCardSpatialIndex::moveCard(const QString &id, const QRectF &frame)
{
    const auto it = frames.constFind(id);
    if (it != frames.cend()) {
        if (*it == frame)
            return;
        // Uses the frame from the last indexing, since that is what determines the cells the id is
        // in. It must come before the new frame replaces it in `frames`.
        erase(id, *it);
    }
    frames.insert(id, frame);
    insert(id, frame);
    ++generation;
}

QSet<QString> CanvasCardSpatialIndex::idsIntersecting(const QRectF &rect) const
{
    // A set, because a card that reaches into several visited cells is met once in each of them.
    QSet<QString> ids;
    const QRectF r = rect.normalized();
    // Written as negated comparisons so that NaN is turned away along with zero.
    if (!(r.width() > 0) || !(r.height() > 0))
        return ids;
    const CellRange range = cellRange(r);
    const auto collect = [&](const QList<QString> &held) {
        for (const QString &id : held) {
            const auto frame = frames.constFind(id);
            if (frame != frames.cend() && halfOpenIntersects(*frame, r))
                ids.insert(id);
        }
    };
    // A rectangle spanning more cells than are occupied is answered from the occupied cells, so that a far
    // zoomed-out or absurd rectangle costs no more than a scan.
    if (cellCount(range) > cells.size()) {
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            if (inRange(it.key(), range))
                collect(it.value());
        }
    } else {
        forEachCell(range, [&](const Cell &cell) {
            const auto it = cells.constFind(cell);
            if (it != cells.cend())
                collect(*it);
        });
    }
    return ids;
}

QList<QString> CanvasCardSpatialIndex::idsContaining(QPointF point) const
{
    QList<QString> ids;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return ids;
    // One cell is enough: a card that contains the point also has the point's cell in its range.
    const auto it = cells.constFind(Cell{cellCoordinate(point.x()), cellCoordinate(point.y())});
    if (it == cells.cend())
        return ids;
    for (const QString &id : *it) {
        const auto frame = frames.constFind(id);
        if (frame != frames.cend() && halfOpenContains(*frame, point))
            ids.append(id);
    }
    return ids;
}

} // namespace zelvo
