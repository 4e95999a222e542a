#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <utility>

namespace zelvo::test {

/// Holds every thread of a pool until released (or destroyed), so that work queued on it meanwhile is still in
/// flight: a read that finished before its result was awaited would come back at once. Header only.
class HeldPool
{
public:
    explicit HeldPool(QThreadPool &pool)
        : m_threads(pool.maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            pool.start([this] {
                m_holding.release();
                m_released.acquire();
            });
        m_holding.acquire(m_threads);
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    void release()
    {
        if (std::exchange(m_held, false))
            m_released.release(m_threads);
    }

private:
    const int m_threads;
    QSemaphore m_holding;
    QSemaphore m_released;
    bool m_held = true;
};

} // namespace zelvo::test
