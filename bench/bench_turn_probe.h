#pragma once

#include "bench/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace zelvo::bench {

/// Turns the event loop until `done` holds; false when `seconds` passed first.
inline bool spinEventsUntil(const std::function<bool()> &done, double seconds = 120)
{
    const auto start = Clock::now();
    while (!done()) {
        if (secondsSince(start) > seconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

/// Measures the longest stretch in which the GUI thread's event loop did not turn, with a timer that fires on every
/// turn it can; in wall time, and in the thread's CPU time (which leaves out the time it waited for a core on a busy
/// machine). Every turn's wall time is kept, for percentiles.
class TurnProbe
{
public:
    TurnProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double cpu = threadCpuMilliseconds();
            if (m_last.isValid()) {
                const double wall = double(m_last.nsecsElapsed()) / 1e6;
                m_turns.push_back(wall);
                m_turnEnds.push_back(Clock::now());
                m_turnCpu.push_back(cpu - m_lastCpu);
                if (wall > m_longest)
                    m_longestEnd = Clock::now();
                m_longest = std::max(m_longest, wall);
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_last.restart();
            m_lastCpu = cpu;
        });
        m_timer.start();
    }
    /// Starts the next turn's clock now: the turn after work done outside the event loop (a first show made and
    /// painted by the benchmark itself) is measured from here, also when no turn ran since the probe was made.
    void startTurn()
    {
        m_last.restart();
        m_lastCpu = threadCpuMilliseconds();
    }
    double longestMilliseconds() const { return m_longest; }
    /// When the longest turn ended (the steady clock, which a profile taken with the monotonic clock shares).
    Clock::time_point longestEndedAt() const { return m_longestEnd; }
    double longestCpuMilliseconds() const { return m_longestCpu; }
    const std::vector<double> &turns() const { return m_turns; }
    /// When each of `turns()` ended, on the same steady clock.
    const std::vector<Clock::time_point> &turnEnds() const { return m_turnEnds; }
    /// The thread's CPU time in each of `turns()`.
    const std::vector<double> &turnCpuMilliseconds() const { return m_turnCpu; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
    Clock::time_point m_longestEnd;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    std::vector<double> m_turns;
    std::vector<Clock::time_point> m_turnEnds;
    std::vector<double> m_turnCpu;
};

} // namespace zelvo::bench
