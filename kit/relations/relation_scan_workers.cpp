/*
 * Spreads numbered jobs over pool threads and the finishing thread by means of one shared counter.
 * Helpers draw indexes as soon as they start; `finish` draws alongside them, waits until no helper
 * is left and rethrows a stored error. A stop, a refusal by `keepGoing` and an exception all set
 * the same `stop` flag, which a thread checks before it draws again. `lock` guards the helper
 * count and the error.
 */
#include "kit/relations/relation_scan_workers.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace zelvo::relation_scanner {

namespace {

Q_LOGGING_CATEGORY(lcRelationScanWorkers, "ai.zelvo.app.relations")

QThreadPool &relationScanPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("relation-scan"), QThread::LowPriority);
    return pool;
}

} // namespace

/// What the threads of one run share. Helpers hold it by shared pointer: one that starts late still finds it.
struct ScanWorkersRun
{
    ScanWorkersRun(std::size_t total, std::function<void(std::size_t)> function)
        : count(total)
        , work(std::move(function))
    {
    }

    /// Runs indexes until none is left or the run stops; `keepGoing` only on the thread that finishes the run.
    void takeIndexes(const std::function<bool()> *keepGoing)
    {
        while (!stop.load(std::memory_order_acquire)) {
            try {
                if (keepGoing && !(*keepGoing)()) {
                    // Marks a run that was called off; one ended by an exception sets `stop`
                    // alone.
                    stopped.store(true);
                    stop.store(true, std::memory_order_release);
                    return;
                }
                // Each draw yields a different number, so no index runs twice. With a count of 3,
                // the fourth draw gets 3 and ends its thread.
                const std::size_t index = next.fetch_add(1);
                if (index >= count)
                    return;
                work(index);
            } catch (...) {
                logCaughtException(lcRelationScanWorkers(), "RelationScan", QStringLiteral("a file's work failed"));
                const std::lock_guard guard(lock);
                if (!error)
                    error = std::current_exception();
                stop.store(true, std::memory_order_release);
                return;
            }
        }
    }

    void waitForHelpers()
    {
        std::unique_lock guard(lock);
        finished.wait(guard, [&] { return runningHelpers == 0; });
    }

    const std::size_t count;
    const std::function<void(std::size_t)> work;
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> stop = false;
    /// Set when a caller's stop or `keepGoing` ended the run.
    std::atomic<bool> stopped = false;
    std::mutex lock;
    std::condition_variable finished;
    int runningHelpers = 0;
    std::exception_ptr error;
};

ScanWorkers::ScanWorkers(std::size_t count, int helpers, std::function<void(std::size_t)> work)
    : m_run(std::make_shared<ScanWorkersRun>(count, std::move(work)))
{
    Q_ASSERT(m_run->work);
    // One below the count at most, as the finishing thread takes indexes too: 3 indexes with 8
    // helpers allowed start 2.
    const std::size_t started = helpers < 1 || count < 2 ? 0 : std::min(std::size_t(helpers), count - 1);
    for (std::size_t i = 0; i < started; ++i) {
        {
            const std::lock_guard guard(m_run->lock);
            // Counted before the start, so a wait cannot see zero while a helper is still queued.
            ++m_run->runningHelpers;
        }
        NamedPools::start(relationScanPool(), [run = m_run] {
            run->takeIndexes(nullptr);
            const std::lock_guard guard(run->lock);
            --run->runningHelpers;
            run->finished.notify_all();
        });
    }
}

ScanWorkers::~ScanWorkers()
{
    if (m_finished)
        return;
    // Without the stop, the wait would last until the helpers had run the remaining indexes.
    stop();
    m_run->waitForHelpers();
}

void ScanWorkers::stop()
{
    m_run->stopped.store(true);
    m_run->stop.store(true, std::memory_order_release);
}

bool ScanWorkers::finish(const std::function<bool()> &keepGoing)
{
    Q_ASSERT(keepGoing);
    Q_ASSERT(!m_finished);
    m_run->takeIndexes(&keepGoing);
    m_run->waitForHelpers();
    // Set before the rethrow, so the destructor does not stop and wait again.
    m_finished = true;
    if (m_run->error)
        std::rethrow_exception(m_run->error);
    return !m_run->stopped.load();
}

} // namespace zelvo::relation_scanner
