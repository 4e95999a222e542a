#pragma once

#include "kit/database/database_queue.h"

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <thread>

namespace zelvo::test {

/// Holds the database's write lock from another thread until released (or for at most ten seconds), so that no
/// write of a worker lands meanwhile. The GUI thread must not write to the database while it is held. Header only.
class HeldDatabase
{
public:
    explicit HeldDatabase(const std::shared_ptr<DatabaseQueue> &db)
        : m_holder([this, db] {
            db->write([this](Database &) {
                m_holding.release();
                m_release.tryAcquire(1, 10000);
                m_ended = true;
            });
        })
    {
        m_holding.acquire();
    }
    ~HeldDatabase() { release(); }
    HeldDatabase(const HeldDatabase &) = delete;
    HeldDatabase &operator=(const HeldDatabase &) = delete;

    /// Whether the hold still stands: false once it was released or ran out, so a call on the GUI thread that
    /// returns while this holds did not wait for the database.
    bool isHeld() const { return !m_ended; }

    /// Lets the held write end and waits for its thread.
    void release()
    {
        if (!m_holder.joinable())
            return;
        m_release.release();
        m_holder.join();
    }

private:
    QSemaphore m_holding;
    QSemaphore m_release;
    std::atomic<bool> m_ended = false;
    std::thread m_holder;
};

} // namespace zelvo::test
