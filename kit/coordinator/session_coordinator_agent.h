#pragma once

// The agent command of an open space, kept beside its coordinator.

#include "kit/coordinator/agent/agent_command.h"

namespace zelvo {

class SessionCoordinator;

/// The space's agent command, made on first use and owned by the coordinator (a child object, so it goes with it).
AgentCommand &agentCommand(SessionCoordinator &coordinator);

} // namespace zelvo
