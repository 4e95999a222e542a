#pragma once

#include <QObject>
#include <QSet>

#include <memory>
#include <vector>

class QTimer;

namespace zelvo {

class Layer;
class MediaClock;

/// Moves every animated layer along: about every 16 ms, and only while some layer has animations, it retires
/// finished animations and tells each animated layer to push its presentation values. Tests make one over a
/// manual clock and call `tick()` themselves.
class AnimationDriver final : public QObject
{
    Q_OBJECT

public:
    explicit AnimationDriver(std::shared_ptr<MediaClock> clock, QObject *parent = nullptr);
    ~AnimationDriver() override;

    /// The process's driver on the system clock (GUI thread).
    static AnimationDriver *shared();

    const MediaClock &clock() const { return *m_clock; }
    double now() const;

    /// One step: finished animations are retired (their transactions may complete), then the remaining layers
    /// push their presentation.
    void tick();
    /// Whether the timer runs, i.e. some layer has animations.
    bool isRunning() const;
    int activeLayerCount() const { return int(m_activeSet.size()); }

private:
    friend class Layer;
    void layerBecameActive(Layer *layer);
    void layerGone(Layer *layer);

    void compact();

    std::shared_ptr<MediaClock> m_clock;
    QTimer *m_timer;
    // The order layers became active in, and the set that says which still are: thousands of layers moving at
    // once must not make each tick quadratic. Gone layers leave the list at the next tick.
    std::vector<Layer *> m_active;
    QSet<Layer *> m_activeSet;
    bool m_needsCompaction = false;
};

} // namespace zelvo
