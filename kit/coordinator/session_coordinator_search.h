#pragma once

// The canvas search's way into the space's command pipeline: the field's decisions are produced and applied by the
// space's command part, as every other command is.

#include "kit/coordinator/navigation/search_producer.h"

#include <memory>

namespace zelvo {

class SessionCoordinator;

/// Produces the search's decisions with the coordinator's command part (`produceCommand`, not filling a
/// natural-language flight) and applies an outcome that is not hits with `applyCommand`. Holds the coordinator
/// weakly: once it is gone every request is refused.
std::shared_ptr<SearchProducer> makeCommandSearchProducer(SessionCoordinator &coordinator);

} // namespace zelvo
