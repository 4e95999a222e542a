// The coordinator's side of the audit controller: what the audit dock reaches of the space.

#include "kit/coordinator/session_coordinator_organize.h"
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
    // A run's progress or its pending proposal holds the dock; closing the dock ends both.
    bool organizeHoldsDock() const override
    {
        const Organize *organize = existingOrganize(m_c);
        return organize && organize->holdsDock();
    }
    void endOrganize() override
    {
        if (existingOrganize(m_c))
            organize(m_c).endOrganize();
    }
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
