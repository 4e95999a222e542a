#include "kit/canvas_view/pending_group_frames.h"

#include <cmath>

namespace zelvo {

namespace {

using Cell = CanvasCardSpatialIndex::Cell;
using CellRange = CanvasCardSpatialIndex::CellRange;

bool isFinite(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && std::isfinite(rect.right()) && std::isfinite(rect.bottom());
}

double cellCount(const CellRange &range)
{
    return (double(range.max.x) - double(range.min.x) + 1) * (double(range.max.y) - double(range.min.y) + 1);
}

template<typename Visit>
void forEachCell(const CellRange &range, Visit visit)
{
    for (qint64 y = range.min.y; y <= range.max.y; ++y) {
        for (qint64 x = range.min.x; x <= range.max.x; ++x)
            visit(Cell{qint32(x), qint32(y)});
    }
}

bool inRange(const Cell &cell, const CellRange &range)
{
    return cell.x >= range.min.x && cell.x <= range.max.x && cell.y >= range.min.y && cell.y <= range.max.y;
}

} // namespace

void PendingGroupFrames::insert(const QString &groupId, const QRectF &frame)
{
    erase(groupId);
    m_frames.insert(groupId, frame);
    const CellRange range = CanvasCardSpatialIndex::cellRange(frame);
    if (!isFinite(frame) || cellCount(range) > mostCellsIndexed) {
        m_unindexed.insert(groupId);
        return;
    }
    forEachCell(range, [&](const Cell &cell) { m_cells[cell].append(groupId); });
}

void PendingGroupFrames::erase(const QString &groupId)
{
    const auto found = m_frames.constFind(groupId);
    if (found == m_frames.cend())
        return;
    if (!m_unindexed.remove(groupId)) {
        forEachCell(CanvasCardSpatialIndex::cellRange(*found), [&](const Cell &cell) {
            const auto it = m_cells.find(cell);
            if (it == m_cells.end())
                return;
            it->removeOne(groupId);
            if (it->isEmpty())
                m_cells.erase(it);
        });
    }
    m_frames.erase(found);
}

void PendingGroupFrames::clear()
{
    m_frames.clear();
    m_cells.clear();
    m_unindexed.clear();
}

QStringList PendingGroupFrames::idsMeeting(const QRectF &area) const
{
    QStringList ids;
    if (m_frames.isEmpty())
        return ids;
    QSet<QString> seen;
    const auto consider = [&](const QString &id) {
        if (seen.contains(id))
            return;
        seen.insert(id);
        if (m_frames.value(id).intersects(area))
            ids.append(id);
    };
    for (const QString &id : m_unindexed)
        consider(id);
    // A frame meeting the area shares a point inside both with it, which lies in a cell of both ranges. An area that
    // is not finite, or spans more cells than are occupied, is answered from the occupied cells.
    const CellRange range = CanvasCardSpatialIndex::cellRange(area);
    if (!isFinite(area) || cellCount(range) > double(m_cells.size())) {
        const bool everyCell = !isFinite(area);
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (everyCell || inRange(it.key(), range)) {
                for (const QString &id : *it)
                    consider(id);
            }
        }
        return ids;
    }
    forEachCell(range, [&](const Cell &cell) {
        const auto it = m_cells.constFind(cell);
        if (it != m_cells.cend()) {
            for (const QString &id : *it)
                consider(id);
        }
    });
    return ids;
}

} // namespace zelvo
