// The agent command's window onto the space: the selection it counts, the block target it reads and leaves, the
// language of queries and the trace log.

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
    std::optional<AgentBlockTarget> blockTargetFlight() const override
    {
        const OptNLBlockTargetFlight &flight = m_c.selection().nlBlockTargetFlight();
        if (!flight)
            return std::nullopt;
        return AgentBlockTarget{flight->utterance, flight->selectedBlockId};
    }
    void recordBlockTargetFlight(const AgentBlockTarget &target) override
    {
        m_c.selection().recordNLBlockTargetFlight(NLBlockTargetFlight{target.utterance, target.selectedBlockId});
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
