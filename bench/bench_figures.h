#pragma once

// What the stand-alone benchmarks share: sizes from the environment and wall-clock seconds.

#include <QtGlobal>

#include <chrono>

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

} // namespace zelvo::bench
