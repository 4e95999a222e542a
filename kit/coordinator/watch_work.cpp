/*
 * Creates the thread pools for background work and records each in a shared list, so that a
 * routine run as the application object is destroyed can wait until they are idle. Each named pool
 * is made on its first use and lives until the process ends. The second half measures phases: a
 * timer object takes the time from its construction to its destruction and adds it to a shared
 * table, which take() hands over and empties. The pool list and the table have a mutex each.
 */
#include "kit/coordinator/watch_work.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace zelvo {

namespace {

std::mutex poolsMutex;
std::vector<QThreadPool *> &backgroundPools()
{
    static auto *pools = new std::vector<QThreadPool *>; // like the pools, kept until the process ends
    return *pools;
}

} // namespace

QThreadPool &createBackgroundPool(QThread::Priority priority, int maxThreads)
{
    auto *pool = new QThreadPool; // never deleted: its threads may still be parked when the process ends
    if (priority != QThread::InheritPriority)
        pool->setThreadPriority(priority);
    // Zero or less keeps QThreadPool's own default limit.
    if (maxThreads > 0)
        pool->setMaxThreadCount(maxThreads);
    const std::lock_guard lock(poolsMutex);
    // The list never shrinks, so it is empty just once, and testing it under the lock registers
    // the routine a single time even if two threads create the first pools together.
    if (backgroundPools().empty())
        qAddPostRoutine(drainBackgroundPools);
    backgroundPools().push_back(pool);
    return *pool;
}

void drainBackgroundPools()
{
    // A task may hand work to another pool before it ends, so wait until a whole round finds every pool idle.
    for (bool busy = true; busy;) {
        std::vector<QThreadPool *> pools;
        {
            // Only the copying is done under the lock. A running task may itself create a pool,
            // and would wait forever for the mutex if it were held during waitForDone().
            const std::lock_guard lock(poolsMutex);
            pools = backgroundPools();
        }
        busy = false;
        for (QThreadPool *pool : pools) {
            if (pool->activeThreadCount() > 0) {
                busy = true;
                pool->waitForDone();
            }
        }
    }
}

QThreadPool &watchUtilityPool()
{
    static QThreadPool &pool = createBackgroundPool(QThread::LowPriority);
    return pool;
}

QThreadPool &ingestPool()
{
    static QThreadPool &pool = createBackgroundPool();
    return pool;
}

QThreadPool &watcherActorPool()
{
    static QThreadPool &pool = createBackgroundPool(QThread::InheritPriority, 1);
    return pool;
}

QThreadPool &snapshotReloadPool()
{
    // With one thread, reloads cannot overlap.
    static QThreadPool &pool = createBackgroundPool(QThread::InheritPriority, 1);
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
    // Starts the clock before any timer can see the switch on.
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
    if (phaseTimingEnabled.load(std::memory_order_relaxed))
        m_startNs = phaseClock().nsecsElapsed();
}

WatchPhaseTimer::~WatchPhaseTimer()
{
    // Negative means timing was off at construction. A timer begun while it was on still records
    // if it is switched off meanwhile.
    if (m_startNs < 0)
        return;
    const double ms = double(phaseClock().nsecsElapsed() - m_startNs) / 1e6;
    const std::lock_guard lock(phaseMutex);
    std::vector<Figure> &figures = phaseFigures();
    // Names are compared by text, as equal literals may have different addresses. The table keeps
    // the pointer itself, so a phase name must outlive the figures; a string literal does.
    auto it = std::find_if(figures.begin(), figures.end(),
                           [&](const Figure &figure) { return std::strcmp(figure.phase, m_phase) == 0; });
    if (it == figures.end())
        it = figures.insert(figures.end(), Figure{m_phase, 0, 0, 0});
    ++it->count;
    it->totalMs += ms;
    it->longestMs = std::max(it->longestMs, ms);
}

} // namespace zelvo
