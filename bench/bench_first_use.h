#pragma once

// The application's idle warm-up, run as the window runs it once shown, before a benchmark times a panel's first
// show. ZELVO_BENCH_COLD=1 leaves it out, to show what the first show costs in a process that has not drawn yet.

#include "bench/bench_turn_probe.h"

#include "app/widgets/first_use_warmup.h"

#include <cstdio>

namespace zelvo::bench {

/// Runs the warm-up to its end unless ZELVO_BENCH_COLD is set, printing its longest GUI-thread turn.
inline void warmUpAsTheWindowDoes()
{
    if (qEnvironmentVariableIntValue("ZELVO_BENCH_COLD") != 0) {
        std::printf("  cold process: no idle warm-up before the first show (ZELVO_BENCH_COLD)\n");
        return;
    }
    TurnProbe probe;
    const auto start = Clock::now();
    FirstUseWarmup::start();
    spinEventsUntil([] { return FirstUseWarmup::isFinished(); });
    std::printf("  idle warm-up after the window's show: %zu steps in %.0f ms, longest GUI-thread turn %.1f ms "
                "(CPU %.1f ms)\n",
                FirstUseWarmup::steps().size(), secondsSince(start) * 1000, probe.longestMilliseconds(),
                probe.longestCpuMilliseconds());
}

} // namespace zelvo::bench
