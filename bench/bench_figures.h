#pragma once

// What the stand-alone benchmarks share: sizes from the environment, wall-clock seconds and percentiles.

#include <QtGlobal>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <utility>
#include <vector>

namespace zelvo::bench {

using Clock = std::chrono::steady_clock;

/// The environment variable's integer value when it is set and at least `minimum`, else `fallback`.
inline int intFromEnvironment(const char *name, int fallback, int minimum = 1)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= minimum ? value : fallback;
}

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The value below which `fraction` of the values lie, the nearest rank rounded up at halves (the upper one of
/// the two middle values for the median of an even count); 0 when there are none.
inline double percentile(std::vector<double> values, double fraction)
{
    Q_ASSERT(fraction >= 0 && fraction <= 1);
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5))];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

/// CPU time of the calling thread in milliseconds: on a busy machine it shows the work done where the wall clock
/// also shows the waiting for a core.
inline double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace zelvo::bench
