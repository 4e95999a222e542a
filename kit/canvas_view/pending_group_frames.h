#pragma once

// The frames of the groups whose layers still wait to be built, found by the area a frame reaches without a look at
// every waiting group: a pan frame asks which of them it reaches.

#include "kit/canvas_model/canvas_card_spatial_index.h"

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvo {

class PendingGroupFrames
{
public:
    /// Notes the group's frame (replacing one noted before).
    void insert(const QString &groupId, const QRectF &frame);
    void erase(const QString &groupId);
    void clear();
    bool isEmpty() const { return m_frames.isEmpty(); }
    qsizetype size() const { return m_frames.size(); }
    /// The group's noted frame; a null rectangle for a group not noted.
    QRectF frame(const QString &groupId) const { return m_frames.value(groupId); }

    /// The groups whose frames intersect `area` as `QRectF::intersects` tells it, each once, in no defined order.
    QStringList idsMeeting(const QRectF &area) const;

private:
    /// More cells than this, or a frame that is not finite, and the frame is checked at every query instead.
    static constexpr double mostCellsIndexed = 64;
    QHash<QString, QRectF> m_frames;
    QHash<CanvasCardSpatialIndex::Cell, QList<QString>> m_cells;
    QSet<QString> m_unindexed;
};

} // namespace zelvo
