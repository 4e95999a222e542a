#pragma once

#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace zelvo::test {

/// Waits until the named pools are idle in short slices, with this thread's events served between them. A worker may
/// be waiting on work that only this thread runs (a keychain job of the application model, a queued call it blocks
/// on): a plain `NamedPools::drain` on this thread would then never end.
inline void drainPoolsServingEvents()
{
    while (!NamedPools::drain(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

/// Serves this thread's events (without waiting for the pools, one of whose tasks a test may hold) until `done`
/// holds; false when `timeoutMs` passed first (30 s by default: the machine may be busy).
inline bool serveEventsUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace zelvo::test
