#include "kit/relations/relation_scan_workers.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace zelvo::relation_scanner {

namespace {

Q_LOGGING_CATEGORY(lcRelationScanWorkers, "ai.zelvo.app.relations")

QThreadPool &relationScanPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("relation-scan"), QThread::LowPriority);
    return pool;
}

/// What the threads of one run share. Helpers hold it by shared pointer: one that starts late still finds it.
struct ScanWorkersRun
{
    explicit ScanWorkersRun(std::size_t total, const std::function<void(std::size_t)> &function)
        : count(total)
        , work(function)
    {
    }

    /// Runs indexes until none is left or the run stops; `keepGoing` only on the calling thread.
    void takeIndexes(const std::function<bool()> *keepGoing)
    {
        while (!stop.load(std::memory_order_acquire)) {
            try {
                if (keepGoing && !(*keepGoing)()) {
                    cancelled.store(true);
                    stop.store(true, std::memory_order_release);
                    return;
                }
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

    const std::size_t count;
    /// Valid until the last helper finished: the calling thread waits for that before it returns.
    const std::function<void(std::size_t)> &work;
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> stop = false;
    std::atomic<bool> cancelled = false;
    std::mutex lock;
    std::condition_variable finished;
    int runningHelpers = 0;
    std::exception_ptr error;
};

} // namespace

bool forEachOnScanWorkers(std::size_t count, int threads, const std::function<void(std::size_t)> &work,
                          const std::function<bool()> &keepGoing)
{
    Q_ASSERT(work);
    Q_ASSERT(keepGoing);
    const auto run = std::make_shared<ScanWorkersRun>(count, work);
    const std::size_t helpers = count < 2 || threads < 2 ? 0 : std::min(std::size_t(threads - 1), count - 1);
    for (std::size_t i = 0; i < helpers; ++i) {
        {
            const std::lock_guard guard(run->lock);
            ++run->runningHelpers;
        }
        relationScanPool().start([run] {
            run->takeIndexes(nullptr);
            const std::lock_guard guard(run->lock);
            --run->runningHelpers;
            run->finished.notify_all();
        });
    }
    run->takeIndexes(&keepGoing);
    std::unique_lock guard(run->lock);
    run->finished.wait(guard, [&] { return run->runningHelpers == 0; });
    if (run->error)
        std::rethrow_exception(run->error);
    return !run->cancelled.load();
}

} // namespace zelvo::relation_scanner
