/*
 * Holds one reorder drag from `begin` to `end`, emitting `changed` at most once per call and only
 * after the fields are written, so listeners read a finished state. `begin` records the dragged
 * space and its group, and `accepts` measures other rows against them. `end` clears source and
 * target but keeps the inside answer until the next `begin`; the placement outlives both.
 */
#include "app/workspace/workspace_list_drag_state.h"

#include <QCursor>
#include <QWidget>

namespace zelvo {

WorkspaceListDragState::WorkspaceListDragState(QObject *parent) : QObject(parent) {}

WorkspaceListDragState::~WorkspaceListDragState() = default;

void WorkspaceListDragState::begin(const WorkspaceSummary &summary)
{
    const bool archived = summary.status == SessionRecord::Status::Archived;
    // Compared before the fields are overwritten; a leftover target or inside answer counts as a
    // change, since both are cleared below.
    const bool differs = m_endedInside || m_sourceID != summary.id || m_sourceArchived != archived || m_targetID;
    m_endedInside.reset();
    m_sourceID = summary.id;
    m_sourceArchived = archived;
    m_targetID.reset();
    if (differs)
        Q_EMIT changed();
}

bool WorkspaceListDragState::accepts(const WorkspaceSummary &summary) const
{
    if (!m_sourceID || summary.id == *m_sourceID)
        return false;
    // A space being applied counts as not archived.
    return (summary.status == SessionRecord::Status::Archived) == m_sourceArchived;
}

void WorkspaceListDragState::end(const QPoint &globalPointer)
{
    // Without a visible hover region the former answer stays, which is none right after `begin`.
    std::optional<bool> inside = m_endedInside;
    if (m_hoverRegion && m_hoverRegion->window() && m_hoverRegion->isVisible())
        inside = m_hoverRegion->rect().contains(m_hoverRegion->mapFromGlobal(globalPointer));
    const bool differs = inside != m_endedInside || m_sourceID || m_targetID;
    m_endedInside = inside;
    m_activePayload = nullptr;
    m_sourceID.reset();
    m_targetID.reset();
    if (differs)
        Q_EMIT changed();
}

void WorkspaceListDragState::end()
{
    end(QCursor::pos());
}

void WorkspaceListDragState::setTargetID(const std::optional<QString> &id)
{
    if (m_targetID == id)
        return;
    m_targetID = id;
    Q_EMIT changed();
}

void WorkspaceListDragState::setPlacement(WorkspaceListPlacement placement)
{
    if (m_placement == placement)
        return;
    m_placement = placement;
    Q_EMIT changed();
}

WorkspaceListPlacement WorkspaceListDragState::placementAt(qreal y, qreal rowHeight)
{
    // In a row 40 high, 19.9 gives `before` and exactly 20 gives `after`.
    return y < rowHeight / 2 ? WorkspaceListPlacement::before : WorkspaceListPlacement::after;
}

} // namespace zelvo
