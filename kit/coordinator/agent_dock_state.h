#pragma once

#include <QList>
#include <QPointer>

namespace zelvo {

class SessionCoordinator;

/// The state of the agent applications shared by the open spaces' docks. It keeps the coordinators it serves weakly.
/// The tool-dock subsystem extends it.
class AgentDockState
{
public:
    /// Registers a coordinator; entries vanish when the coordinator is released.
    void observe(SessionCoordinator *coordinator);
    QList<SessionCoordinator *> coordinators() const;

private:
    QList<QPointer<SessionCoordinator>> m_coordinators;
};

} // namespace zelvo
