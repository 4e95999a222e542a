#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace zelvo::bench {

/// Measures the longest stretch in which the GUI thread's event loop did not turn, with a timer that fires on every
/// turn it can.
class TurnProbe
{
public:
    TurnProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_last.isValid())
                m_longest = std::max(m_longest, double(m_last.nsecsElapsed()) / 1e6);
            m_last.restart();
        });
        m_timer.start();
    }
    double longestMilliseconds() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
};

} // namespace zelvo::bench
