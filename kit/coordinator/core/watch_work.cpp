/*
 * Hands out the named thread pools for watching, ingest, reloading and status work, and sums up
 * how long the phases of such work take. Each pool is created on first use and shared by later
 * callers. A phase timer reads the clock when constructed and, when destroyed, adds its span to
 * one list guarded by a mutex, which take() empties.
 */
#include "kit/coordinator/core/watch_work.h"

#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace zelvo {

QThreadPool &watchUtilityPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("watch"), QThread::LowPriority);
    return pool;
}

QThreadPool &ingestPool()
{
    // Files arriving in a watched folder: nobody waits on their ingest synchronously, and a person dragging a card
    // while many arrive must not wait for a core behind it.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("ingest"), QThread::LowPriority);
    return pool;
}

QThreadPool &watcherActorPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("watcher-actor"), QThread::InheritPriority, 1);
    return pool;
}

QThreadPool &snapshotReloadPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("snapshot-reload"), QThread::InheritPriority, 1);
    return pool;
}

QThreadPool &spaceStatusPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("space-status"), QThread::InheritPriority, 1);
    return pool;
}

namespace {

std::atomic<bool> phaseTimingEnabled{false};
std::mutex phaseMutex;
std::vector<WatchPhaseTimer::Figure> &phaseFigures()
{
    static std::vector<WatchPhaseTimer::Figure> figures;
    return figures;
}
QElapsedTimer &phaseClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

} // namespace

void WatchPhaseTimer::setEnabled(bool enabled)
{
    phaseClock();
    phaseTimingEnabled.store(enabled);
}

std::vector<WatchPhaseTimer::Figure> WatchPhaseTimer::take()
{
    const std::lock_guard lock(phaseMutex);
    return std::exchange(phaseFigures(), {});
}

WatchPhaseTimer::WatchPhaseTimer(const char *phase)
    : m_phase(phase)
{
    // A timer built while timing is off keeps its start at -1 and records nothing, even if timing
    // is enabled before it ends.
    if (phaseTimingEnabled.load(std::memory_order_relaxed))
        m_startNs = phaseClock().nsecsElapsed();
}

WatchPhaseTimer::~WatchPhaseTimer()
{
    if (m_startNs < 0)
        return;
    // Measured before locking, so waiting for the mutex is not counted. A span of 2500000 ns
    // becomes 2.5 ms.
    const double ms = double(phaseClock().nsecsElapsed() - m_startNs) / 1e6;
    const std::lock_guard lock(phaseMutex);
    std::vector<Figure> &figures = phaseFigures();
    // Compared by text, because equal literals in different source files may have different
    // addresses.
    auto it = std::find_if(figures.begin(), figures.end(),
                           [&](const Figure &figure) { return std::strcmp(figure.phase, m_phase) == 0; });
    if (it == figures.end())
        it = figures.insert(figures.end(), Figure{m_phase, 0, 0, 0});
    ++it->count;
    it->totalMs += ms;
    it->longestMs = std::max(it->longestMs, ms);
}

} // namespace zelvo
