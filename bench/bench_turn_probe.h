#pragma once

#include "bench/bench_figures.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace zelvo::bench {

/// Measures the longest stretch in which the GUI thread's event loop did not turn, with a timer that fires on every
/// turn it can; and the most CPU the thread spent in one such stretch, which on a busy machine tells the work from
/// the wait for a core.
class TurnProbe
{
public:
    TurnProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double cpu = threadCpuMilliseconds();
            if (m_last.isValid()) {
                m_longest = std::max(m_longest, double(m_last.nsecsElapsed()) / 1e6);
                m_mostCpu = std::max(m_mostCpu, cpu - m_lastCpu);
            }
            m_last.restart();
            m_lastCpu = cpu;
        });
        m_timer.start();
    }
    double longestMilliseconds() const { return m_longest; }
    double mostCpuMilliseconds() const { return m_mostCpu; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_mostCpu = 0;
};

} // namespace zelvo::bench
