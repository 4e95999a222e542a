#pragma once

// The group AI of an open space (name suggestions and group summaries), kept beside its coordinator.

#include "kit/coordinator/group_ai/group_ai.h"

namespace zelvo {

class SessionCoordinator;

/// The space's group AI, made on first use and owned by the coordinator (a child object, so it goes with it). Watch
/// its own `changed` signal: the coordinator's does not cover it.
GroupAI &groupAI(SessionCoordinator &coordinator);
/// None until the group AI was first used in the space.
GroupAI *existingGroupAI(const SessionCoordinator &coordinator);

} // namespace zelvo
