#pragma once

// The commands of a coordinator's space: producing a tool decision and applying what it produced, made with the
// coordinator's window onto the space on first use.

#include "kit/coordinator/command/command_controller.h"

namespace zelvo {

class SessionCoordinator;

/// The space's command part (a child object of the coordinator, so it goes with it).
CommandController &commandController(SessionCoordinator &coordinator);
/// None until a command was first produced or applied in the space.
const CommandController *existingCommandController(const SessionCoordinator &coordinator);

} // namespace zelvo
