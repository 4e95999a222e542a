/*
 * Animates a viewport move on a private layer and copies what that layer presents onto the content
 * item. animate puts the target into the layer's model, adds one animation and pushes the first
 * frame; after that the layer's presentation observer calls push. push and the completion ask
 * isCurrent before they write a transform, so a later pan or zoom keeps its own.
 */
#include "kit/canvas_view/canvas_viewport_transition.h"

#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/layer_animation.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/vocabulary/design_tokens.h"

#include <QGraphicsItem>

namespace zelvo {

namespace {

const QString animationKey = QStringLiteral("viewportTransition");

} // namespace

CanvasViewportTransition::CanvasViewportTransition(QGraphicsItem &content, AnimationDriver &driver)
    : m_content(content), m_layer(std::make_unique<Layer>(&driver))
{
    m_layer->setPresentationObserver([this] { push(); });
}

CanvasViewportTransition::~CanvasViewportTransition()
{
    // Expires the token before the layer goes, because tearing the layer down ends its animations
    // and their completions would otherwise use this object.
    m_alive.reset();
    m_running = false;
    m_layer.reset();
}

void CanvasViewportTransition::animate(const QTransform &presented, const QTransform &target, bool reducedMotion,
                                       std::function<bool()> isCurrent, std::function<void()> done)
{
    Q_ASSERT(isCurrent);
    // Raised before the old animations are removed, so their completion finds a different number
    // and returns without running its done.
    const quint64 generation = ++m_generation;
    m_running = false;
    m_layer->removeAllAnimations();
    {
        // The model values land at once, whatever transaction the caller has open.
        LayerTransaction quiet;
        quiet.setDisableActions(true);
        m_layer->setTransform(target);
        m_layer->setOpacity(1);
    }
    m_isCurrent = std::move(isCurrent);
    m_running = true;
    {
        LayerTransaction transaction;
        transaction.setCompletion(
            [alive = std::weak_ptr<int>(m_alive), this, generation, done = std::move(done)] {
                // A newer move has its own completion.
                if (alive.expired() || generation != m_generation)
                    return;
                // False when push has already given way to a later viewport change; done still
                // runs then, so it has to check for itself whether its move is current.
                if (m_running) {
                    const bool current = m_isCurrent();
                    stop();
                    if (current)
                        m_content.setTransform(m_layer->transform());
                }
                if (done)
                    done();
            });
        LayerAnimation animation;
        if (reducedMotion) {
            animation.property = LayerProperty::Opacity;
            animation.from = 0.0;
            animation.to = 1.0;
            animation.duration = reducedMotionDuration;
            animation.curve = TimingCurve::fromEasing(DesignTokens::Motion::microCurve());
            // Holds the content at opacity 0 until the animation starts, so it does not flash at
            // full opacity first.
            animation.fillBackwards = true;
        } else {
            animation.property = LayerProperty::Transform;
            animation.from = presented;
            animation.to = target;
            animation.duration = duration;
            animation.curve = TimingCurve::fromEasing(DesignTokens::Motion::moveCurve());
        }
        m_layer->addAnimation(animationKey, animation);
    }
    // Draws the starting state now instead of waiting for the first tick.
    push();
}

void CanvasViewportTransition::push()
{
    if (!m_running)
        return;
    if (!m_isCurrent()) {
        // A later change put its own transform on the item; leave it, and never leave the content faded.
        stop();
        return;
    }
    m_content.setTransform(m_layer->presentationTransform());
    m_content.setOpacity(m_layer->presentationOpacity());
}

void CanvasViewportTransition::stop()
{
    // The layer's animation is left to run out; later ticks end at the m_running test in push.
    m_running = false;
    m_content.setOpacity(1);
}

} // namespace zelvo
