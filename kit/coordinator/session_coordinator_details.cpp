// The coordinator's side of the inspector panel and the right dock, which give way to the audit dock.

#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

void SessionCoordinator::closeInspector()
{
    assertGuiThread();
    // A selection move is set up in the inspector; closing it gives the move up.
    if (m_audit->selectionMove())
        m_audit->closeAuditDock();
    setInspectorOpen(false);
    // The preview island shows inside the inspector.
    m_viewRequests->closePreviewIsland();
}

void SessionCoordinator::toggleInspector()
{
    assertGuiThread();
    if (m_audit->isAuditDocked())
        return;
    if (m_inspectorOpen)
        closeInspector();
    else
        setInspectorOpen(true);
}

bool SessionCoordinator::effectiveInspectorOpen() const
{
    return m_inspectorOpen && !m_audit->isAuditDocked();
}

bool SessionCoordinator::canToggleDocks() const
{
    return !m_audit->isAuditDocked();
}

std::optional<QString> SessionCoordinator::inspectorToggleDisabledReason() const
{
    return canToggleDocks() ? std::nullopt : std::optional(FlowGates::auditDockedBusyReason());
}

void SessionCoordinator::toggleOutline()
{
    m_viewRequests->toggleOutline(m_audit->isAuditDocked());
}

void SessionCoordinator::toggleHistory()
{
    m_viewRequests->toggleHistory(m_audit->isAuditDocked());
}

RightDock SessionCoordinator::effectiveRightDock() const
{
    return AuditDockRules::effectiveRightDock(m_audit->isAuditDocked(), m_viewRequests->rightDock());
}

} // namespace zelvo
