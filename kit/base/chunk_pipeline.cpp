/*
 * Splits a range of items into chunks that pool helpers and the consuming thread make together.
 * Each maker claims the next index from a shared atomic counter, so no chunk is made twice. The
 * outcome is filed under m_mutex and announced through m_changed, on which waitFor and stop sleep.
 * A failure stays with its chunk until the consumer waits for that one.
 */
#include "kit/base/chunk_pipeline.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"

#include <QThreadPool>

#include <algorithm>

namespace zelvo {

ChunkPipeline::ChunkPipeline(QThreadPool &pool, std::size_t count, std::size_t chunkSize, int maxThreads, Work produce)
    : m_count(count), m_chunkSize(chunkSize), m_chunks(chunkSize > 0 ? (count + chunkSize - 1) / chunkSize : 0),
      m_produce(std::move(produce)), m_done(m_chunks, 0), m_failures(m_chunks)
{
    Q_ASSERT(chunkSize > 0);
    Q_ASSERT(m_produce);
    // The consuming thread counts as one of maxThreads: 4 allows three helpers, 1 or less none.
    const std::size_t helpersWanted = std::min<std::size_t>(m_chunks, std::size_t(std::max(1, maxThreads) - 1));
    for (std::size_t i = 0; i < helpersWanted; ++i) {
        {
            const std::lock_guard lock(m_mutex);
            // Counted before the start, since a quick helper may lower the count before tryStart
            // returns.
            ++m_helpersRunning;
        }
        if (!NamedPools::tryStart(pool, [this] { helperLoop(); })) {
            const std::lock_guard lock(m_mutex);
            --m_helpersRunning;
            break; // no idle thread: the consuming thread makes the rest
        }
    }
}

ChunkPipeline::~ChunkPipeline()
{
    stop();
}

std::size_t ChunkPipeline::chunkEnd(std::size_t chunk) const
{
    // The last chunk may be short: 10 items in chunks of 4 make 3 chunks, and the last ends at 10,
    // not 12.
    return std::min(m_count, (chunk + 1) * m_chunkSize);
}

void ChunkPipeline::stop()
{
    m_stopped.store(true, std::memory_order_release);
    std::unique_lock lock(m_mutex);
    // Helpers use this object, so it must outlive them; each finishes the chunk it is making and
    // then claims no more.
    m_changed.wait(lock, [this] { return m_helpersRunning == 0; });
}

std::size_t ChunkPipeline::claimBelow(std::size_t limit)
{
    limit = std::min(limit, m_chunks);
    std::size_t chunk = m_nextChunk.load(std::memory_order_relaxed);
    while (chunk < limit) {
        if (m_stopped.load(std::memory_order_acquire))
            return m_chunks;
        // A failed exchange loads the current index into `chunk`, so the loop tests the limit
        // again before retrying.
        if (m_nextChunk.compare_exchange_weak(chunk, chunk + 1, std::memory_order_acq_rel))
            return chunk;
    }
    return m_chunks;
}

void ChunkPipeline::produceChunk(std::size_t chunk)
{
    std::exception_ptr failure;
    try {
        m_produce(chunkBegin(chunk), chunkEnd(chunk));
    } catch (...) {
        // Noted here, where the chunk's range is known; the consumer gets it when it waits for this chunk.
        logCaughtException(lcChunkedWork(), "ChunkPipeline",
                           QStringLiteral("chunk %1, items [%2, %3), failed")
                               .arg(chunk)
                               .arg(chunkBegin(chunk))
                               .arg(chunkEnd(chunk)));
        failure = std::current_exception();
    }
    m_itemsProduced.fetch_add(chunkEnd(chunk) - chunkBegin(chunk), std::memory_order_acq_rel);
    const std::lock_guard lock(m_mutex);
    m_failures[chunk] = std::move(failure);
    // Set for a failed chunk as well, or its consumer would go on sleeping.
    m_done[chunk] = 1;
    m_changed.notify_all();
}

void ChunkPipeline::helperLoop()
{
    for (std::size_t chunk = claimBelow(m_chunks); chunk < m_chunks; chunk = claimBelow(m_chunks))
        produceChunk(chunk);
    const std::lock_guard lock(m_mutex);
    --m_helpersRunning;
    // Notified with the lock held: once it is released, stop may return and the object be
    // destroyed.
    m_changed.notify_all();
}

bool ChunkPipeline::produceNext()
{
    const std::size_t chunk = claimBelow(m_chunks);
    if (chunk >= m_chunks)
        return false;
    produceChunk(chunk);
    return true;
}

void ChunkPipeline::waitFor(std::size_t chunk)
{
    Q_ASSERT(chunk < m_chunks);
    Q_ASSERT(!m_stopped.load(std::memory_order_acquire));
    // Makes chunks up to the wanted one, never later ones: waiting for 5 with 3 next, it claims 3,
    // 4 and 5 unless helpers take some.
    for (std::size_t own = claimBelow(chunk + 1); own < m_chunks; own = claimBelow(chunk + 1))
        produceChunk(own);
    std::unique_lock lock(m_mutex);
    // A chunk nobody took after a stop is never made: answer rather than wait for it.
    m_changed.wait(lock, [&] { return m_done[chunk] || m_stopped.load(std::memory_order_acquire); });
    if (!m_done[chunk])
        throw ChunkPipelineStopped();
    if (m_failures[chunk])
        std::rethrow_exception(m_failures[chunk]);
}

} // namespace zelvo
