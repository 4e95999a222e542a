#include "tools/kitctl/phase_timings.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>

namespace zelvo::kitctl {

namespace {

double phaseClockMilliseconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// Pages the process has touched for the first time so far (minor faults).
long phaseMinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/// Waits at `phase` when the environment names it (see the header).
void holdAtPhase(const char *phase)
{
    static const QByteArray holdAt = qgetenv("ZELVO_KITCTL_HOLD_AT");
    if (holdAt.isEmpty() || holdAt != phase)
        return;
    std::fprintf(stderr, "held %s\n", phase);
    std::fflush(stderr);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

} // namespace

void endPhase(const char *phase)
{
    holdAtPhase(phase);
    static const bool wanted = qEnvironmentVariableIsSet("ZELVO_KITCTL_PHASES");
    if (!wanted)
        return;
    // CPU time of the process: its start is zero, so the first phase includes loading and static initialisation.
    static double previousCpu = 0;
    static double previousWall = -1;
    static long previousFaults = 0;
    const double cpu = phaseClockMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = phaseClockMilliseconds(CLOCK_MONOTONIC);
    const long faults = phaseMinorFaults();
    if (previousWall < 0)
        std::fprintf(stderr, "phase %-12s cpu %8.1f ms                  pages %6ld\n", phase, cpu - previousCpu, faults);
    else
        std::fprintf(stderr, "phase %-12s cpu %8.1f ms  wall %8.1f ms  pages %6ld\n", phase, cpu - previousCpu,
                     wall - previousWall, faults - previousFaults);
    previousCpu = cpu;
    previousWall = wall;
    previousFaults = faults;
}

} // namespace zelvo::kitctl
