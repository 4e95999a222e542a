/*
 * Steps registered layers from one timer. A layer comes in through `layerBecameActive`; `tick`
 * then retires its finished animations, has it push presentation values and drops it once it has
 * none left. The timer starts with the first layer and stops when the set empties. `m_activeSet`
 * decides membership and `m_active` gives the order, so a layer that leaves costs a set removal
 * and `compact` cleans the list on a later tick.
 */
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
    // Layers still registered are told they no longer are, since the driver they would report to
    // is gone.
    for (Layer *layer : std::as_const(m_activeSet))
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
    if (!m_activeSet.contains(layer)) {
        m_activeSet.insert(layer);
        m_active.push_back(layer);
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void AnimationDriver::layerGone(Layer *layer)
{
    if (m_activeSet.remove(layer))
        m_needsCompaction = true;
    if (m_activeSet.isEmpty()) {
        m_active.clear();
        m_needsCompaction = false;
        m_timer->stop();
    }
}

void AnimationDriver::compact()
{
    // A layer that went and came back may be listed twice; it keeps its first place.
    QSet<Layer *> kept;
    kept.reserve(m_activeSet.size());
    std::erase_if(m_active, [&](Layer *layer) {
        if (!m_activeSet.contains(layer) || kept.contains(layer))
            return true;
        kept.insert(layer);
        return false;
    });
    m_needsCompaction = false;
}

void AnimationDriver::tick()
{
    if (m_needsCompaction)
        compact();
    const double time = now();
    // A copy: retiring animations may run completions that add or remove layers.
    const std::vector<Layer *> layers = m_active;
    for (Layer *layer : layers) {
        // The copied list may hold a layer that an earlier layer's completion removed, so
        // membership is looked up before the pointer is followed.
        if (!m_activeSet.contains(layer))
            continue;
        layer->retireFinishedAnimations(time);
        if (!m_activeSet.contains(layer))
            continue;
        layer->notifyPresentationChanged();
        if (!layer->hasAnimations()) {
            layer->m_driverActive = false;
            layerGone(layer);
        }
    }
}

} // namespace zelvo
