// The group AI's window onto the space: the flows that hold a suggestion back, the group editor it fills, the
// grouping it names, the canvas hint and the snapshot it publishes again.

#include "kit/coordinator/session_coordinator_group_ai.h"

#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/agent/agent_step.h"
#include "kit/base/canonical_language.h"
#include "kit/coordinator/core/agent_trace_log.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

namespace zelvo {

namespace {

/// Each answer delegates to the coordinator, which owns the group AI and so outlives this host.
class GroupAISpaceHost final : public CoordinatorPartHost<GroupAI::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    bool otherFlowBusy() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.renaming().renameError()
            || m_c.audit().applyResultSummary().has_value();
    }
    std::optional<QString> sharedActionBusyReason() const override { return m_c.sharedActionBusyReason(); }
    bool isAuditDocked() const override { return m_c.audit().isAuditDocked(); }
    bool hasPendingGroupEdit() const override { return m_c.groupEditing().pendingGroupEdit().has_value(); }
    void openGroupRename(const QString &groupId) override { m_c.groupEditing().requestGroupRename(groupId); }
    void offerGroupRenameSuggestion(const QString &groupId, const QString &name) override
    {
        m_c.groupEditing().offerGroupRenameSuggestion(groupId, name);
    }
    std::optional<QString> createGroupSelecting(const QSet<QString> &cardIds) override
    {
        return m_c.groupEditing().createGroupSelecting(cardIds);
    }
    void showCanvasHint(const QString &hint, const std::optional<ReportedError> &reason) override
    {
        m_c.showCanvasUndoHint(hint, reason);
    }
    void rebuild() override
    {
        // Read on a worker: a group of thousands of cards never holds the GUI thread.
        SnapshotReloadRequest reload;
        reload.reason = RebuildReason::SearchSetMayChange;
        m_c.publisher().requestReload(std::move(reload));
    }
};

} // namespace

GroupAI &groupAI(SessionCoordinator &coordinator)
{
    if (GroupAI *existing = existingGroupAI(coordinator))
        return *existing;
    return *new GroupAI(coordinator.context(), coordinator.editGate(), std::make_unique<GroupAISpaceHost>(coordinator),
                        &coordinator);
}

GroupAI *existingGroupAI(const SessionCoordinator &coordinator)
{
    return coordinator.findChild<GroupAI *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace zelvo

// The language of generated content and the agent's trace -----------------------------------------------------------

namespace zelvo {

CanonicalLanguage SessionCoordinator::predictedAnchor() const
{
    assertGuiThread();
    return zelvo::predictedAnchor(*m_sessionStore);
}

std::optional<CanonicalLanguage> SessionCoordinator::generationAnchorOrLog()
{
    assertGuiThread();
    return m_editingCore->generationAnchorOrLog();
}

QString SessionCoordinator::currentSpaceName() const
{
    assertGuiThread();
    try {
        return m_sessionStore->session(m_sessionId).name;
    } catch (const std::exception &) {
        return QString();
    }
}

void SessionCoordinator::logAgentTrace(const QString &utterance, const QString &outcome, const QList<AgentStep> &trace)
{
    for (const QString &line : agentTraceLines(utterance, outcome, trace))
        qCDebug(lcAgentTrace).noquote() << line;
}

} // namespace zelvo
