#pragma once

// The helper threads of a relation pass; internal to the scanner.

#include <cstddef>
#include <functional>

namespace zelvo::relation_scanner {

/// Runs `work(index)` once for every index below `count`, on the calling thread and on up to `threads - 1` helpers
/// of the process's "relation-scan" pool, taking indexes in rising order. `keepGoing` is asked on the calling thread
/// only, before each index it takes; once it answers false no further index starts on any thread. Returns after
/// every helper has finished: true when every index ran, false when `keepGoing` stopped the run. The first exception
/// an index throws stops the run too and is rethrown on the calling thread. `threads` < 2 runs everything on the
/// calling thread.
bool forEachOnScanWorkers(std::size_t count, int threads, const std::function<void(std::size_t)> &work,
                          const std::function<bool()> &keepGoing);

} // namespace zelvo::relation_scanner
