#pragma once

#include <QTransform>

#include <functional>
#include <memory>

class QGraphicsItem;

namespace zelvo {

class AnimationDriver;
class Layer;

/// Shows a programmatic viewport move on the content item. The view changes its model viewport at once; this only
/// carries the drawn transform from what was on screen to the new one (0.3 s, ease-out), or, with reduced motion,
/// jumps and fades the content in from transparent over 0.1 s. A move made afterwards by other means (a pan, a zoom,
/// a jump) wins: `isCurrent` then answers false and the animation stops touching the item.
class CanvasViewportTransition final
{
public:
    static constexpr double duration = 0.3;
    static constexpr double reducedMotionDuration = 0.1;

    CanvasViewportTransition(QGraphicsItem &content, AnimationDriver &driver);
    ~CanvasViewportTransition();
    CanvasViewportTransition(const CanvasViewportTransition &) = delete;
    CanvasViewportTransition &operator=(const CanvasViewportTransition &) = delete;

    /// Starts the animation from `presented` (what was on screen before the move) towards `target`, which the view
    /// has already made its model. `isCurrent` tells whether this move is still the latest viewport change; `done`
    /// runs when the animation ends, unless another `animate` came first.
    void animate(const QTransform &presented, const QTransform &target, bool reducedMotion,
                 std::function<bool()> isCurrent, std::function<void()> done);
    bool isRunning() const { return m_running; }

private:
    void push();
    void stop();

    QGraphicsItem &m_content;
    std::unique_ptr<Layer> m_layer;
    std::function<bool()> m_isCurrent;
    quint64 m_generation = 0;
    bool m_running = false;
    /// Completions that run after this object is gone (the layer's teardown ends its animations) see it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zelvo
