#include "kit/canvas_view/animation_driver.h"

#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/media_clock.h"

#include <QTimer>

#include <algorithm>

namespace zelvo {

AnimationDriver::AnimationDriver(std::shared_ptr<MediaClock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_timer(new QTimer(this))
{
    Q_ASSERT(m_clock);
    m_timer->setInterval(16);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &AnimationDriver::tick);
}

AnimationDriver::~AnimationDriver()
{
    for (Layer *layer : m_active)
        layer->m_driverActive = false;
}

AnimationDriver *AnimationDriver::shared()
{
    static AnimationDriver *driver = new AnimationDriver(std::make_shared<SystemMediaClock>());
    return driver;
}

double AnimationDriver::now() const
{
    return m_clock->now();
}

bool AnimationDriver::isRunning() const
{
    return m_timer->isActive();
}

void AnimationDriver::layerBecameActive(Layer *layer)
{
    if (std::find(m_active.begin(), m_active.end(), layer) == m_active.end())
        m_active.push_back(layer);
    if (!m_timer->isActive())
        m_timer->start();
}

void AnimationDriver::layerGone(Layer *layer)
{
    m_active.erase(std::remove(m_active.begin(), m_active.end(), layer), m_active.end());
    if (m_active.empty())
        m_timer->stop();
}

void AnimationDriver::tick()
{
    const double time = now();
    // A copy: retiring animations may run completions that add or remove layers.
    const std::vector<Layer *> layers = m_active;
    for (Layer *layer : layers) {
        if (std::find(m_active.begin(), m_active.end(), layer) == m_active.end())
            continue;
        layer->retireFinishedAnimations(time);
        if (std::find(m_active.begin(), m_active.end(), layer) == m_active.end())
            continue;
        layer->notifyPresentationChanged();
        if (!layer->hasAnimations()) {
            layer->m_driverActive = false;
            layerGone(layer);
        }
    }
}

} // namespace zelvo
