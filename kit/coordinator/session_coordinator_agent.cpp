// The agent command's window onto the space: the selection it counts, the block target it reads and leaves, and the
// language of queries.

#include "kit/coordinator/session_coordinator_agent.h"

#include "kit/coordinator/session_coordinator_part_host.h"

namespace zelvo {

namespace {

/// Each answer delegates to the coordinator, which owns the agent command and so outlives this host.
class AgentCommandSpaceHost final : public CoordinatorPartHost<AgentCommand::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    QSet<QString> selectedFileRefIds(const std::optional<QSet<QString>> &selectionOverride) const override
    {
        return m_c.selection().selectedFileRefIds(selectionOverride);
    }
    std::optional<QString> currentSelectedBlockId(const std::optional<QSet<QString>> &selectionOverride) const override
    {
        return m_c.selection().currentSelectedBlockId(selectionOverride);
    }
    const OptNLBlockTargetFlight &nlBlockTargetFlight() const override { return m_c.selection().nlBlockTargetFlight(); }
    void recordNLBlockTargetFlight(const OptNLBlockTargetFlight &flight) override
    {
        m_c.selection().recordNLBlockTargetFlight(flight);
    }
    CanonicalLanguage queryAnchor() const override { return m_c.audit().queryAnchor(); }
};

} // namespace

AgentCommand &agentCommand(SessionCoordinator &coordinator)
{
    if (AgentCommand *existing = coordinator.findChild<AgentCommand *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new AgentCommand(coordinator.context(), std::make_unique<AgentCommandSpaceHost>(coordinator),
                             &SessionCoordinator::logAgentTrace, &coordinator);
}

} // namespace zelvo
