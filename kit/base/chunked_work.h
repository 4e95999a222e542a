#pragma once

#include <cstddef>
#include <functional>

class QThreadPool;

namespace zelvo {

/// Runs the work of a range of items in chunks on the calling thread and on the threads a pool has free at once, and
/// returns when every chunk is done. The calling thread always takes part, and helpers are started only on threads
/// that are idle at the time, so the call never waits for a busy pool (nor on itself when it runs on that pool).
namespace ChunkedWork {

/// Calls `work(begin, end)` for consecutive ranges of at most `chunkSize` of the items [0, `count`), each range
/// once, on at most `maxThreads` threads (the calling one included). Ranges run in no particular order and at the
/// same time: `work` must only touch what its range owns. When ranges throw, the others still run, and the
/// exception of the lowest range is thrown once all have ended.
void run(QThreadPool &pool, std::size_t count, std::size_t chunkSize, int maxThreads,
         const std::function<void(std::size_t begin, std::size_t end)> &work);

} // namespace ChunkedWork

} // namespace zelvo
