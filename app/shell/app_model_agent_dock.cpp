#include "app/shell/app_model.h"

#include "kit/coordinator/docks/agent_dock_state.h"

namespace zelvo {

AgentDockState &AppModel::agentDockState()
{
    assertGuiThread();
    if (!m_agentDockState)
        m_agentDockState = std::make_unique<AgentDockState>(m_defaults);
    return *m_agentDockState;
}

} // namespace zelvo
