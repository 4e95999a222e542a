#include "app/command_bar/command_bar_motion.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace zelvo {
namespace {

constexpr double kSpringResponse = 0.32;
constexpr double kSpringDamping = 0.82;
/// The swing's envelope at the end of the run.
constexpr double kSpringSettledShare = 0.001;

double springAngularFrequency() { return 2 * std::numbers::pi / kSpringResponse; }

double springSettleSeconds()
{
    return -std::log(kSpringSettledShare) / (kSpringDamping * springAngularFrequency());
}

qreal springCurveFunction(qreal t) { return commandBarSpringProgress(t); }

} // namespace

qreal commandBarSpringProgress(qreal t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // An under-damped spring from rest at 0 towards 1.
    const double omega = springAngularFrequency();
    const double damped = omega * std::sqrt(1 - kSpringDamping * kSpringDamping);
    const double seconds = t * springSettleSeconds();
    const double envelope = std::exp(-kSpringDamping * omega * seconds);
    return qreal(1 - envelope * (std::cos(damped * seconds)
                                 + kSpringDamping * omega / damped * std::sin(damped * seconds)));
}

void commandBarFadeIn(QWidget *widget, const QEasingCurve &curve, int durationMs)
{
    Q_ASSERT(widget);
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect); // deletes a fade still running
    auto *fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(durationMs);
    fade->setEasingCurve(curve);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, effect] {
        if (widget->graphicsEffect() == effect)
            widget->setGraphicsEffect(nullptr);
    });
    fade->start();
}

int commandBarSpringDurationMs() { return int(std::lround(springSettleSeconds() * 1000)); }

const QEasingCurve &commandBarSpringCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve made;
        made.setCustomType(&springCurveFunction);
        return made;
    }();
    return curve;
}

} // namespace zelvo
