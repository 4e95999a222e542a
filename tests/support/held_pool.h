#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace zelvo::test {

/// Holds every thread of a pool until released (or destroyed), so that work queued on it meanwhile is still in
/// flight: a read that finished before its result was awaited would come back at once. Header only.
/// The held threads share the semaphores with this object, so they may still be waking from them after it is gone
/// (the test's stack is reused at once, and a semaphore there could keep a thread asleep for ever).
class HeldPool
{
public:
    explicit HeldPool(QThreadPool &pool)
        : m_threads(pool.maxThreadCount())
        , m_state(std::make_shared<State>())
    {
        for (int i = 0; i < m_threads; ++i)
            pool.start([state = m_state] {
                state->holding.release();
                state->released.acquire();
            });
        m_state->holding.acquire(m_threads);
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    void release()
    {
        if (std::exchange(m_held, false))
            m_state->released.release(m_threads);
    }

private:
    struct State
    {
        QSemaphore holding;
        QSemaphore released;
    };

    const int m_threads;
    const std::shared_ptr<State> m_state;
    bool m_held = true;
};

} // namespace zelvo::test
