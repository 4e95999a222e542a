/*
 * Runs one opacity animation that can be turned round at any moment. setShown restarts it from the
 * opacity reached so far, and each value then passes through step, which stores it and hands it to
 * the callback. forWidget supplies a callback that drives a widget's opacity effect and its
 * visibility.
 */
#include "app/details/hover_fade.h"

#include "kit/vocabulary/design_tokens.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zelvo {

HoverFade::HoverFade(double seconds, std::function<void(qreal)> apply, QObject *parent)
    : QObject(parent), m_seconds(seconds), m_apply(std::move(apply)), m_animation(new QVariantAnimation(this))
{
    Q_ASSERT(seconds > 0 && m_apply);
    m_animation->setEasingCurve(DesignTokens::Motion::panelCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        step(value.toReal());
    });
    // The callback from forWidget compares with 0 and 1, so the last step must be exact for the
    // effect to switch off or the widget to hide.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { step(m_shown ? 1.0 : 0.0); });
}

HoverFade *HoverFade::forWidget(QWidget *widget, double seconds)
{
    Q_ASSERT(widget);
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    // The widget owns the effect from here; setting another one on it would delete the effect the
    // callback holds.
    widget->setGraphicsEffect(effect);
    widget->hide();
    const QPointer<QWidget> target(widget);
    return new HoverFade(
        seconds,
        [target, effect](qreal opacity) {
            if (!target)
                return;
            effect->setOpacity(opacity);
            // Fully shown, the effect steps aside so the text draws as sharply as any other.
            effect->setEnabled(opacity < 1);
            target->setVisible(opacity > 0);
        },
        widget);
}

bool HoverFade::isFading() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void HoverFade::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_animation->stop();
    const qreal target = shown ? 1.0 : 0.0;
    const double seconds = m_reduceMotion ? DesignTokens::Motion::reducedFallback : m_seconds;
    // Turning round part way takes the part of the time that is left to go.
    // A fade in is visible from its first frame.
    const qreal from = shown ? std::max<qreal>(m_opacity, 0.001) : m_opacity;
    // Fading out from opacity 0.25 over a set 0.12 seconds takes 0.12 * 1000 * 0.25 = 30 ms.
    const double share = std::abs(target - from);
    step(from);
    m_animation->setStartValue(from);
    m_animation->setEndValue(target);
    m_animation->setDuration(std::max(1, int(seconds * 1000 * share)));
    m_animation->start();
}

void HoverFade::step(qreal opacity)
{
    m_opacity = opacity;
    m_apply(opacity);
}

} // namespace zelvo
