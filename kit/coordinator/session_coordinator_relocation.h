#pragma once

// The relocation suggestions of an open space, kept beside its coordinator.

#include "kit/coordinator/relocation/relocation_suggestions.h"

namespace zelvo {

class SessionCoordinator;

/// The space's relocation suggestions, made on first use and owned by the coordinator (a child object, so they go
/// with it). Watch their own `changed` signal: the coordinator's does not cover them.
RelocationSuggestions &relocationSuggestions(SessionCoordinator &coordinator);

} // namespace zelvo
