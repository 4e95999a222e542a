#pragma once

#include "kit/coordinator/session_coordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zelvo::test {

/// Runs the event loop until the group frame heal a space started on a worker as it opened, and the reload that
/// publishes it, are in (30 s at most; the machine may be busy). For tests that start from the healed space; only
/// for a target that links the coordinator.
inline bool waitForOpeningHeal(SessionCoordinator &coordinator)
{
    QDeadlineTimer deadline(30000);
    while (coordinator.hasPendingWatchWork()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace zelvo::test
