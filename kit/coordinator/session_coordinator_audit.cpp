// The coordinator's side of the audit controller: what the audit dock reaches of the space.

#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

/// The audit's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::AuditHost final : public Audit::Host
{
public:
    explicit AuditHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

    bool hasRenameOrOrganizeInFlight() const override { return m_c.hasRenameOrOrganizeInFlight(); }
    bool hasRenameError() const override { return m_c.m_renameError.has_value(); }
    // No organize flow runs in this space yet: it never holds the dock and has nothing to end.
    bool organizeHoldsDock() const override { return false; }
    void endOrganize() override {}
    // The right dock gives way to the audit.
    void reconcileRightDock() override { m_c.m_viewRequests->followAuditDock(m_c.m_audit->isAuditDocked()); }

private:
    SessionCoordinator &m_c;
};

std::unique_ptr<Audit::Host> SessionCoordinator::makeAuditHost() { return std::make_unique<AuditHost>(*this); }

} // namespace zelvo
