/*
 * Splits the items into chunks that the caller and its helpers take from one atomic counter until
 * it passes the last chunk. The shared state lives on the caller's stack, so run waits for the
 * helpers it started before it reads the failures and returns. An exception stays in its chunk's
 * slot until then.
 */
#include "kit/base/chunked_work.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace zelvo::ChunkedWork {

namespace {

/// What the calling thread and its helpers share: the next chunk to take and the helpers still running.
struct ChunkedWorkState
{
    std::size_t count = 0;
    std::size_t chunkSize = 1;
    const std::function<void(std::size_t, std::size_t)> *work = nullptr;
    std::atomic<std::size_t> nextChunk{0};
    std::vector<std::exception_ptr> failures;

    std::mutex mutex;
    std::condition_variable helpersDone;
    int helpersRunning = 0;

    void takeChunks()
    {
        const std::size_t chunks = failures.size();
        for (std::size_t chunk = nextChunk++; chunk < chunks; chunk = nextChunk++) {
            const std::size_t begin = chunk * chunkSize;
            try {
                (*work)(begin, std::min(count, begin + chunkSize));
            } catch (...) {
                // Noted here, with its range: only the lowest failed range's exception reaches the caller, once every
                // range has ended.
                logCaughtException(lcChunkedWork(), "ChunkedWork",
                                   QStringLiteral("items [%1, %2) failed")
                                       .arg(begin)
                                       .arg(std::min(count, begin + chunkSize)));
                // Needs no lock: the counter hands out a chunk once, so its slot has one writer,
                // and the caller reads it after the helpers have ended.
                failures[chunk] = std::current_exception();
            }
        }
    }
};

} // namespace

void run(QThreadPool &pool, std::size_t count, std::size_t chunkSize, int maxThreads,
         const std::function<void(std::size_t begin, std::size_t end)> &work)
{
    Q_ASSERT(chunkSize > 0);
    if (count == 0)
        return;
    ChunkedWorkState state;
    state.count = count;
    state.chunkSize = chunkSize;
    state.work = &work;
    // Rounds up to give a short last chunk its slot: 10 items in chunks of 4 make (10 + 3) / 4 =
    // 3, the last covering [8, 10).
    state.failures.resize((count + chunkSize - 1) / chunkSize);

    // One chunk is left to the caller: 3 chunks with maxThreads 8 ask for min(2, 7) = 2 helpers.
    const std::size_t helpersWanted
        = std::min<std::size_t>(state.failures.size() - 1, std::size_t(std::max(1, maxThreads) - 1));
    for (std::size_t i = 0; i < helpersWanted; ++i) {
        {
            // Counted before the start, because a helper may finish before tryStart returns.
            const std::lock_guard lock(state.mutex);
            ++state.helpersRunning;
        }
        const bool started = NamedPools::tryStart(pool, [&state] {
            state.takeChunks();
            // Held across the notify, so the caller cannot wake and destroy state while notify_all
            // is still using it.
            const std::lock_guard lock(state.mutex);
            if (--state.helpersRunning == 0)
                state.helpersDone.notify_all();
        });
        if (!started) {
            const std::lock_guard lock(state.mutex);
            --state.helpersRunning;
            break; // no idle thread: the caller does the rest
        }
    }
    state.takeChunks();
    {
        std::unique_lock lock(state.mutex);
        state.helpersDone.wait(lock, [&state] { return state.helpersRunning == 0; });
    }
    for (const std::exception_ptr &failure : state.failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace zelvo::ChunkedWork
