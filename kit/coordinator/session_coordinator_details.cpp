// The coordinator's side of the inspector panel and the right dock, which give way to the audit dock.

#include "kit/coordinator/session_coordinator_part_host.h"

namespace zelvo {

/// The docks' window onto the space: the audit dock they give way to, and the preview island inside the inspector.
class SessionCoordinator::DocksHost final : public CoordinatorPartHost<Docks::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    bool isAuditDocked() const override { return m_c.m_audit->isAuditDocked(); }
    void giveUpSelectionMoveSetup() override
    {
        if (m_c.m_audit->selectionMove())
            m_c.m_audit->closeAuditDock();
    }
    void closePreviewIsland() override { m_c.m_viewRequests->closePreviewIsland(); }
    void giveUpRename() override
    {
        m_c.m_renaming->cancelRenameInput();
        m_c.m_renaming->cancelRenameProposal();
    }
};

std::unique_ptr<Docks::Host> SessionCoordinator::Hosts::makeDocksHost(SessionCoordinator &coordinator)
{
    return std::make_unique<DocksHost>(coordinator);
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
