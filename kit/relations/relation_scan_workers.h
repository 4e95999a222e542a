#pragma once

// The helper threads of a relation pass; internal to the scanner.

#include <cstddef>
#include <functional>
#include <memory>

namespace zelvo::relation_scanner {

struct ScanWorkersRun;

/// Runs `work(index)` once for every index below `count`, taking indexes in rising order, on up to `helpers` threads
/// of the process's "relation-scan" pool from construction on, and on the thread that calls `finish`. The pass's own
/// thread may do other work meanwhile; `finish` then takes what is left. Never waits on the pool: work the helpers
/// have not started is done by `finish`.
class ScanWorkers final
{
public:
    ScanWorkers(std::size_t count, int helpers, std::function<void(std::size_t)> work);
    /// Stops the run (no index starts any more) and waits for the helpers, when `finish` did not.
    ~ScanWorkers();
    ScanWorkers(const ScanWorkers &) = delete;
    ScanWorkers &operator=(const ScanWorkers &) = delete;

    /// No further index starts on a helper; one running ends first.
    void stop();
    /// Runs the indexes left on the calling thread, asking `keepGoing` before each (once it answers false, no
    /// further index starts anywhere), then waits for every helper. True when every index ran, false when the run
    /// was stopped. The first exception an index threw stops the run too and is rethrown here. Called once.
    bool finish(const std::function<bool()> &keepGoing);

private:
    std::shared_ptr<ScanWorkersRun> m_run;
    bool m_finished = false;
};

} // namespace zelvo::relation_scanner
