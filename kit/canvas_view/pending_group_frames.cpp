#include "kit/canvas_view/pending_group_frames.h"

#include "kit/canvas_model/canvas_spatial_cells.h"

namespace zelvo {

using namespace spatial_cells;

void PendingGroupFrames::insert(const QString &groupId, const QRectF &frame)
{
    erase(groupId);
    m_frames.insert(groupId, frame);
    const CellRange range = CanvasCardSpatialIndex::cellRange(frame);
    if (!isFinite(frame) || cellCount(range) > mostCellsIndexed) {
        m_unindexed.insert(groupId);
        return;
    }
    insertIntoCells(m_cells, groupId, range);
}

void PendingGroupFrames::erase(const QString &groupId)
{
    const auto found = m_frames.constFind(groupId);
    if (found == m_frames.cend())
        return;
    if (!m_unindexed.remove(groupId))
        eraseFromCells(m_cells, groupId, CanvasCardSpatialIndex::cellRange(*found));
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
    if (!isFinite(area) || cellCount(range) > m_cells.size()) {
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
