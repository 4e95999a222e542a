/*
 * Keeps a list of coordinators without duplicates, holding them weakly, so both registering and
 * reading must allow for entries that died.
 */
#include "kit/coordinator/agent_dock_state.h"

#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

void AgentDockState::observe(SessionCoordinator *coordinator)
{
    m_coordinators.removeIf([](const QPointer<SessionCoordinator> &entry) { return entry.isNull(); });
    for (const auto &entry : m_coordinators) {
        if (entry.data() == coordinator)
            return;
    }
    m_coordinators.append(coordinator);
}

QList<SessionCoordinator *> AgentDockState::coordinators() const
{
    QList<SessionCoordinator *> live;
    for (const auto &entry : m_coordinators) {
        // Only `observe` removes dead entries, so null ones can remain here.
        if (entry)
            live.append(entry.data());
    }
    return live;
}

} // namespace zelvo
