#pragma once

#include "kit/base/error.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class QThreadPool;

namespace zelvo {

/// Thrown by `ChunkPipeline::waitFor` for a chunk that a stop left unmade.
class ChunkPipelineStopped : public Error
{
public:
    ChunkPipelineStopped() : Error(std::string("the chunk pipeline stopped before the chunk was made")) {}
};

/// Work on a range of items in chunks, made on the threads a pool has free and handed to one consuming thread in
/// chunk order while later chunks are still being made: the consumer works on chunk k while the helpers make k+1 and
/// beyond. Helpers are started only on threads idle at the time, and the consuming thread makes any chunk it needs
/// that no helper has taken, so it never waits for a busy pool (nor on itself when it runs on that pool).
///
/// Made on the consuming thread, which alone calls the members. Destroying the pipeline stops it: no chunk is started
/// afterwards, and the destructor waits for those running (so `produce` may use what the consumer owns, as long as
/// the pipeline is destroyed first).
class ChunkPipeline
{
public:
    using Work = std::function<void(std::size_t begin, std::size_t end)>;

    /// Makes the items [0, `count`) in chunks of `chunkSize` with `produce(begin, end)`, on up to `maxThreads` - 1
    /// helpers of `pool` at once (and on the consuming thread where it steps in). Chunks are started in order but end
    /// in any order and at the same time: `produce` must only touch what its range owns. Helpers start at once.
    ChunkPipeline(QThreadPool &pool, std::size_t count, std::size_t chunkSize, int maxThreads, Work produce);
    ~ChunkPipeline();

    ChunkPipeline(const ChunkPipeline &) = delete;
    ChunkPipeline &operator=(const ChunkPipeline &) = delete;

    std::size_t chunkCount() const { return m_chunks; }
    /// The first item of a chunk and the one past its last.
    std::size_t chunkBegin(std::size_t chunk) const { return chunk * m_chunkSize; }
    std::size_t chunkEnd(std::size_t chunk) const;

    /// Makes the lowest chunk nobody has taken on this thread; false when every chunk is taken. A failure is kept for
    /// `waitFor` of that chunk, not thrown here.
    bool produceNext();
    /// The items of the chunks made so far (failed ones included).
    std::size_t itemsProduced() const { return m_itemsProduced.load(std::memory_order_acquire); }

    /// Returns once `chunk` is made, making on this thread the chunks up to it that nobody has taken. Throws what its
    /// `produce` threw; the chunks after it go on. After `stop`, a chunk never made throws `ChunkPipelineStopped`.
    void waitFor(std::size_t chunk);

    /// No chunk is started from now on; returns once those running have ended.
    void stop();

private:
    void helperLoop();
    /// Takes the lowest chunk below `limit` nobody has taken, or answers `m_chunks`.
    std::size_t claimBelow(std::size_t limit);
    void produceChunk(std::size_t chunk);

    const std::size_t m_count;
    const std::size_t m_chunkSize;
    const std::size_t m_chunks;
    const Work m_produce;

    std::atomic<std::size_t> m_nextChunk{0};
    std::atomic<bool> m_stopped{false};
    std::atomic<std::size_t> m_itemsProduced{0};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    /// Per chunk, under the mutex: made, and what it threw.
    std::vector<char> m_done;
    std::vector<std::exception_ptr> m_failures;
    int m_helpersRunning = 0;
};

} // namespace zelvo
