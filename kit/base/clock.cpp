/*
 * Tells time and runs one-shot callbacks, either from Qt timers or by hand. SystemClock makes one
 * QTimer per callback and files it by id in a State shared with the timeout handlers, where cancel
 * finds it. ManualClock keeps callbacks sorted by due time, and its time moves only in advance,
 * which steps from one due callback to the next.
 */
#include "kit/base/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <unordered_map>

namespace zelvo {

std::shared_ptr<Clock> Clock::system()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

struct SystemClock::State
{
    std::mutex mutex;
    TimerId nextId = 1;
    std::unordered_map<TimerId, QPointer<QTimer>> timers;
};

SystemClock::SystemClock()
    : m_state(std::make_shared<State>())
{
}

SystemClock::~SystemClock() = default;

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMilliseconds() const
{
    // Started by the first call, so readings count from that moment and are shared by every
    // SystemClock.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

Clock::TimerId SystemClock::schedule(Duration delay, Callback callback)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    TimerId id;
    {
        std::lock_guard lock(m_state->mutex);
        id = m_state->nextId++;
        m_state->timers.emplace(id, timer);
    }
    // Weak, so a timer that outlives its clock still runs its callback without touching a
    // destroyed State. The lock is released before callback runs, which may therefore schedule or
    // cancel.
    std::weak_ptr<State> weakState = m_state;
    QObject::connect(timer, &QTimer::timeout, timer, [weakState, id, timer, callback = std::move(callback)] {
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            state->timers.erase(id);
        }
        timer->deleteLater();
        callback();
    });
    timer->start(delay);
    return id;
}

void SystemClock::cancel(TimerId id)
{
    QPointer<QTimer> timer;
    {
        std::lock_guard lock(m_state->mutex);
        auto it = m_state->timers.find(id);
        if (it == m_state->timers.end())
            return;
        timer = it->second;
        m_state->timers.erase(it);
    }
    // A QTimer may only be stopped on the thread it lives in, so cancel belongs on the thread that
    // scheduled.
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

ManualClock::ManualClock(QDateTime start)
    : m_start(std::move(start))
{
}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_start.addMSecs(m_elapsed);
}

qint64 ManualClock::monotonicMilliseconds() const
{
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

Clock::TimerId ManualClock::schedule(Duration delay, Callback callback)
{
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextId++;
    // The id in the key makes callbacks due at the same moment run in the order they were
    // scheduled. A negative delay counts as zero.
    m_pending.emplace(std::make_pair(m_elapsed + std::max<qint64>(0, delay.count()), id), std::move(callback));
    return id;
}

void ManualClock::cancel(TimerId id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->first.second == id) {
            m_pending.erase(it);
            return;
        }
    }
}

void ManualClock::advance(Duration by)
{
    qint64 target;
    {
        std::lock_guard lock(m_mutex);
        target = m_elapsed + std::max<qint64>(0, by.count());
    }
    // Looks up the earliest entry anew each round, so callbacks added on the way count too: in
    // advance(100) from 0, one due at 30 that schedules another after 50 has it run at 80, and
    // time ends at 100.
    for (;;) {
        Callback callback;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pending.begin();
            if (it == m_pending.end() || it->first.first > target) {
                m_elapsed = target;
                return;
            }
            // Set before the callback runs, so that it sees its own due time as now.
            m_elapsed = it->first.first;
            callback = std::move(it->second);
            m_pending.erase(it);
        }
        // Run outside the lock: a callback may schedule or cancel.
        callback();
    }
}

int ManualClock::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

} // namespace zelvo
