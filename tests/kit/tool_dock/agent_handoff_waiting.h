#pragma once

#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/session_coordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zelvo::test {

/// Waits until the draft a hand-off request started has landed (its notes are read off the GUI thread); answers
/// whether nothing is on its way any more.
inline bool awaitAgentContextDraft(SessionCoordinator &c)
{
    QDeadlineTimer deadline(10000);
    while (c.agentHandoff().agentContextRequestInFlight() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !c.agentHandoff().agentContextRequestInFlight();
}

} // namespace zelvo::test
