#pragma once

#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace zelvo::test {

/// Waits until the named pools are idle in short slices, with this thread's events served between them. A worker may
/// be waiting on work that only this thread runs (a keychain job of the application model, a queued call it blocks
/// on): a plain `NamedPools::drain` on this thread would then never end.
inline void drainPoolsServingEvents()
{
    while (!NamedPools::drain(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace zelvo::test
