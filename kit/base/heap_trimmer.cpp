/*
 * Collapses a burst of requests into one clock timer, whose callback hands the trim to a
 * one-thread pool.
 */
#include "kit/base/heap_trimmer.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"

#include <QLoggingCategory>
#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcHeapTrimmer, "ai.zelvo.app.memory")

/// One thread: trims never overlap. Normal priority: a trim holds arena locks other threads may wait for.
QThreadPool &heapTrimPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("heap-trim"), QThread::InheritPriority, 1);
    return pool;
}

} // namespace

HeapTrimmer::HeapTrimmer(std::shared_ptr<Clock> clock, Clock::Duration delay, Trim trim)
    : m_clock(clock ? std::move(clock) : Clock::system()), m_delay(delay),
      m_trim(trim ? std::move(trim) : Trim(&HeapTrimmer::trimNow))
{
    Q_ASSERT(delay.count() >= 0);
}

HeapTrimmer::~HeapTrimmer()
{
    *m_alive = false;
    // Both clocks number their timers from 1, which leaves 0 to mean that no trim is waiting.
    if (m_timer != 0)
        m_clock->cancel(m_timer);
}

void HeapTrimmer::requestSoon()
{
    if (m_timer != 0)
        m_clock->cancel(m_timer);
    m_timer = m_clock->schedule(m_delay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        // Checked before this is touched, in case the callback still runs after the trimmer is
        // gone.
        const std::shared_ptr<bool> living = alive.lock();
        if (!living || !*living)
            return;
        // The timer is spent: isPending turns false, and the next request has nothing to cancel.
        m_timer = 0;
        // Copies the trim and leaves this out, so the trimmer may be destroyed while the worker
        // runs.
        NamedPools::start(heapTrimPool(), [trim = m_trim] {
            try {
                trim();
            } catch (...) {
                logCaughtException(lcHeapTrimmer(), "HeapTrimmer", QStringLiteral("trimming the heap"));
            }
        });
    });
}

void HeapTrimmer::trimNow()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace zelvo
