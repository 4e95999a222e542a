#pragma once

// The AI organize of a coordinator's space, made with the coordinator's window onto it on first use.

#include "kit/coordinator/organize/organize.h"

namespace zelvo {

class SessionCoordinator;

/// The space's organize state and its decisions on the pending proposal.
Organize &organize(SessionCoordinator &coordinator);
/// None until organize was first used in the space.
const Organize *existingOrganize(const SessionCoordinator &coordinator);

} // namespace zelvo
