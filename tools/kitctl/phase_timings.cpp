#include "tools/kitctl/phase_timings.h"

#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace zelvo::kitctl {

namespace {

double phaseClockMilliseconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

void endPhase(const char *phase)
{
    static const bool wanted = qEnvironmentVariableIsSet("ZELVO_KITCTL_PHASES");
    if (!wanted)
        return;
    // CPU time of the process: its start is zero, so the first phase includes loading and static initialisation.
    static double previousCpu = 0;
    static double previousWall = -1;
    const double cpu = phaseClockMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = phaseClockMilliseconds(CLOCK_MONOTONIC);
    if (previousWall < 0)
        std::fprintf(stderr, "phase %-12s cpu %8.1f ms\n", phase, cpu - previousCpu);
    else
        std::fprintf(stderr, "phase %-12s cpu %8.1f ms  wall %8.1f ms\n", phase, cpu - previousCpu, wall - previousWall);
    previousCpu = cpu;
    previousWall = wall;
}

} // namespace zelvo::kitctl
