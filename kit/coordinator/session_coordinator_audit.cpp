// The coordinator's side of the audit controller: what the audit dock reaches of the space.

#include "kit/coordinator/session_coordinator_part_host.h"

namespace zelvo {

/// The audit's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::AuditHost final : public CoordinatorPartHost<Audit::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    void rebuild(RebuildReason reason) override { m_c.m_publisher->rebuild(reason); }

    bool hasRenameOrOrganizeInFlight() const override { return m_c.hasRenameOrOrganizeInFlight(); }
    bool hasRenameError() const override { return m_c.m_renaming->renameError().has_value(); }
    // No organize flow runs in this space yet: it never holds the dock and has nothing to end.
    bool organizeHoldsDock() const override { return false; }
    void endOrganize() override {}
    // The right dock gives way to the audit.
    void reconcileRightDock() override { m_c.m_viewRequests->followAuditDock(m_c.m_audit->isAuditDocked()); }
    void showCanvasHint(const QString &hint, const ReportedError &reason) override
    {
        m_c.showCanvasUndoHint(hint, reason);
    }

    QFuture<void> relationScanFinished() const override { return m_c.m_relatedFiles->relationScanFlow().finished(); }
    bool relationScanRunning() const override { return m_c.m_relatedFiles->relationScanFlow().isRunning(); }
    qint64 relationScanGeneration() const override { return m_c.m_relatedFiles->relationScanGeneration(); }
    void publishExternalRefReconciliation(const FileRefDriftReconciler::Result &result) override
    {
        m_c.m_watching->publishExternalRefReconciliation(result);
    }
    bool runAfterIngestPlacement(std::function<void()> action) override
    {
        return m_c.deferUntilIngestPlacement([action = std::move(action)](SessionCoordinator &) { action(); });
    }

    QFuture<void> reloadAfterFilesChanged() override { return m_c.m_publisher->reloadAfterFilesChanged(); }
    QCoro::Task<bool> reactivateSpace() override { return m_c.m_watching->reactivateCurrentSessionOffGuiThread(); }
};

std::unique_ptr<Audit::Host> SessionCoordinator::Hosts::makeAuditHost(SessionCoordinator &coordinator)
{
    return std::make_unique<AuditHost>(coordinator);
}

} // namespace zelvo
