#pragma once

// The one base of the coordinator's adapters onto its parts' hosts: each adapter answers its part's questions from
// the coordinator's members, and the answers every part shares are given here once.

#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/session_coordinator.h"

#include <concepts>

namespace zelvo {

/// Holds the coordinator the adapter answers from. The coordinator owns its parts, and so outlives every adapter.
template<typename Interface>
class CoordinatorPartHost : public Interface
{
public:
    explicit CoordinatorPartHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

protected:
    SessionCoordinator &m_c;
};

/// A part that reads the published snapshot reads the publisher's.
template<typename Interface>
    requires std::derived_from<Interface, SpaceHost>
class CoordinatorPartHost<Interface> : public Interface
{
public:
    explicit CoordinatorPartHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

    const CanvasSnapshot &publishedSnapshot() const final { return m_c.publisher().snapshot(); }

protected:
    SessionCoordinator &m_c;
};

} // namespace zelvo
