#pragma once

#include "kit/coordinator/session_coordinator.h"
#include "tests/support/pool_drain.h"

namespace zelvo::test {

/// Runs the event loop until the group frame heal a space started on a worker as it opened, and the reload that
/// publishes it, are in (30 s at most; the machine may be busy). For tests that start from the healed space; only
/// for a target that links the coordinator.
inline bool waitForOpeningHeal(SessionCoordinator &coordinator)
{
    return serveEventsUntil([&] { return !coordinator.hasPendingWatchWork(); });
}

} // namespace zelvo::test
