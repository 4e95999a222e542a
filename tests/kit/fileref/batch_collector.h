#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace zelvo::test {

/// Gathers the batches a watcher hands to its callback (on the watcher's thread) and lets a test wait for a
/// condition on everything seen so far.
template<typename T>
class BatchCollector
{
public:
    std::function<void(const std::vector<T> &)> handler()
    {
        return [this](const std::vector<T> &batch) {
            std::lock_guard lock(m_mutex);
            m_batches.push_back(batch);
            m_changed.notify_all();
        };
    }

    /// Waits (generously: a loaded machine may keep the watcher's thread waiting for seconds) until `predicate` holds
    /// for the items seen so far, in the order they came.
    bool waitFor(const std::function<bool(const std::vector<T> &)> &predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return predicate(allLocked()); });
    }

    /// Every item seen so far, the batches joined.
    std::vector<T> all()
    {
        std::lock_guard lock(m_mutex);
        return allLocked();
    }

    std::vector<std::vector<T>> batches()
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }

private:
    std::vector<T> allLocked() const
    {
        std::vector<T> all;
        for (const auto &batch : m_batches)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<T>> m_batches;
};

} // namespace zelvo::test
