/*
 * Shows a temporary displacement on a set of dragged layers by giving each the same additive
 * position animation under one key. `setOffset` picks between `spring`, which moves from the
 * displacement now on screen to the new one, and `hold`, which pins the new one at once; `finish`
 * springs back to zero, and `reset` drops the pull without motion. The stored layers, offset and
 * spring deadline belong together and are cleared together, so a new set of layers starts from
 * rest.
 */
#include "kit/canvas_view/group_gravity_feedback.h"

#include "kit/canvas_interaction/group_gravity.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/layer.h"

#include <cmath>

namespace zelvo {

GroupGravityFeedback::GroupGravityFeedback(AnimationDriver &driver, std::function<Layer *(const QString &)> layerFor)
    : m_driver(driver), m_layerFor(std::move(layerFor))
{
}

void GroupGravityFeedback::reset()
{
    for (const QString &key : std::as_const(m_layers)) {
        if (Layer *layer = m_layerFor(key))
            layer->removeAnimation(animationKey);
    }
    m_layers.clear();
    m_offset = QPointF();
    m_springUntil = -1;
}

bool GroupGravityFeedback::othersMove(const QStringList &layers) const
{
    for (const QString &key : layers) {
        const Layer *layer = m_layerFor(key);
        if (layer && (layer->hasAnimation(QStringLiteral("position")) || layer->hasAnimation(QStringLiteral("bounds"))))
            return true;
    }
    return false;
}

void GroupGravityFeedback::setOffset(QPointF offset, const QStringList &layers, bool snap, bool reduceMotion)
{
    if (reduceMotion || othersMove(layers)) {
        reset();
        return;
    }
    if (layers != m_layers) {
        reset();
        m_layers = layers;
    }
    if (offset == m_offset && !snap)
        return;
    const double now = m_driver.now();
    // Read before `spring` or `hold` replaces the animation, so that the new motion starts where
    // the layer is seen now.
    const QPointF presented = presentedOffset();
    const QPointF jump = offset - presented;
    if (snap || now < m_springUntil || std::hypot(jump.x(), jump.y()) > GroupGravity::springJump) {
        spring(presented, offset, true);
        // A window already open is not extended; otherwise a steady stream of offsets would keep
        // springing and never reach `hold`.
        if (!(now < m_springUntil))
            m_springUntil = now + GroupGravity::springWindow;
    } else {
        hold(offset);
    }
    m_offset = offset;
}

void GroupGravityFeedback::finish(bool reduceMotion)
{
    if (reduceMotion || m_offset.isNull()) {
        reset();
        return;
    }
    // The spring has to start before the list is cleared, because it walks `m_layers` to find its
    // targets.
    spring(presentedOffset(), QPointF(), false);
    m_layers.clear();
    m_offset = QPointF();
    m_springUntil = -1;
}

QPointF GroupGravityFeedback::presentedOffset() const
{
    if (m_layers.isEmpty())
        return m_offset;
    const Layer *first = m_layerFor(m_layers.first());
    if (!first || !first->hasAnimation(animationKey))
        return m_offset;
    // The drag moves the model position too, so subtracting it leaves just the animated
    // displacement: shown at 108 with the model at 100 gives 8.
    return first->presentationPosition() - first->position();
}

void GroupGravityFeedback::hold(QPointF offset)
{
    LayerAnimation animation;
    animation.property = LayerProperty::Position;
    animation.from = offset;
    animation.to = offset;
    animation.duration = GroupGravity::holdDuration;
    animation.additive = true;
    animation.removedOnCompletion = false;
    for (const QString &key : std::as_const(m_layers)) {
        if (Layer *layer = m_layerFor(key))
            layer->addAnimation(animationKey, animation);
    }
}

void GroupGravityFeedback::spring(QPointF from, QPointF to, bool keep)
{
    LayerAnimation animation;
    animation.property = LayerProperty::Position;
    animation.from = from;
    animation.to = to;
    animation.curve = TimingCurve::spring(GroupGravity::springStiffness, GroupGravity::springDamping);
    animation.duration = std::min(animation.curve.settlingDuration(), GroupGravity::springMaxDuration);
    animation.additive = true;
    // During the drag the end value must stay once the spring has settled; on the way back to zero
    // the animation can go, as it no longer displaces anything.
    animation.removedOnCompletion = !keep;
    for (const QString &key : std::as_const(m_layers)) {
        if (Layer *layer = m_layerFor(key))
            layer->addAnimation(animationKey, animation);
    }
}

} // namespace zelvo
