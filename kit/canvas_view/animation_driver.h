#pragma once

#include <QObject>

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
    int activeLayerCount() const { return int(m_active.size()); }

private:
    friend class Layer;
    void layerBecameActive(Layer *layer);
    void layerGone(Layer *layer);

    std::shared_ptr<MediaClock> m_clock;
    QTimer *m_timer;
    std::vector<Layer *> m_active;
};

} // namespace zelvo
