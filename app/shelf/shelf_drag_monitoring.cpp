#include "app/shelf/shelf_drag_monitoring.h"

#include <QTimer>

namespace zelvo {

QtShelfDragPollingClock::QtShelfDragPollingClock() = default;

QtShelfDragPollingClock::~QtShelfDragPollingClock()
{
    delete m_timer;
}

bool QtShelfDragPollingClock::isRunning() const
{
    return m_timer != nullptr;
}

void QtShelfDragPollingClock::start(std::chrono::milliseconds interval, std::function<void()> action)
{
    if (m_timer)
        return;
    m_timer = new QTimer;
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(interval);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(action));
    m_timer->start();
}

void QtShelfDragPollingClock::stop()
{
    if (!m_timer)
        return;
    // The action that stops the clock runs inside the timer's own signal: it goes once control is back in the loop.
    m_timer->stop();
    m_timer->deleteLater();
    m_timer = nullptr;
}

} // namespace zelvo
