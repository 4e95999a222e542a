/*
 * Turns elapsed time into animation progress, through a QEasingCurve or the closed-form motion of
 * a damped spring. The factories fill in one of the two forms, and progress picks by the spring
 * flag: a spring ends at its own settling time, other curves at the given duration.
 */
#include "kit/canvas_view/timing_curve.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace zelvo {

TimingCurve::TimingCurve() = default;

TimingCurve TimingCurve::bezier(double x1, double y1, double x2, double y2)
{
    TimingCurve curve;
    curve.m_easing = QEasingCurve(QEasingCurve::BezierSpline);
    curve.m_easing.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

TimingCurve TimingCurve::spring(double stiffness, double damping, double initialVelocity)
{
    Q_ASSERT(stiffness > 0 && damping >= 0);
    TimingCurve curve;
    curve.m_spring = true;
    curve.m_stiffness = stiffness;
    curve.m_damping = damping;
    curve.m_velocity = initialVelocity;
    return curve;
}

TimingCurve TimingCurve::fromEasing(const QEasingCurve &easing)
{
    TimingCurve curve;
    curve.m_easing = easing;
    return curve;
}

double TimingCurve::springValue(double t) const
{
    // x'' + c x' + k x = 0 for the distance left, x(0) = 1, x'(0) = -v; progress is 1 - x.
    const double k = m_stiffness;
    const double c = m_damping;
    const double w0 = std::sqrt(k);
    // The damping ratio picks the solution: stiffness 100 and damping 10 give w0 = 10 and zeta =
    // 0.5, an oscillating spring.
    const double zeta = c / (2 * w0);
    double x = 0;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (zeta * w0 - m_velocity) / wd;
        x = std::exp(-zeta * w0 * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta == 1) {
        x = std::exp(-w0 * t) * (1 + (w0 - m_velocity) * t);
    } else {
        const double s = w0 * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * w0 + s;
        // With zeta above 1, s is positive, so the roots differ and the division below is defined.
        const double r2 = -zeta * w0 - s;
        // x = A e^{r1 t} + B e^{r2 t}, A + B = 1, A r1 + B r2 = -v.
        const double a = (-m_velocity - r2) / (r1 - r2);
        x = a * std::exp(r1 * t) + (1 - a) * std::exp(r2 * t);
    }
    return 1 - x;
}

double TimingCurve::settlingDuration() const
{
    if (!m_spring)
        return 0;
    // Walk forward until the spring stays within the tolerance for a tenth of a second.
    constexpr double step = 1.0 / 240;
    constexpr double tolerance = 0.001;
    double settledSince = -1;
    for (double t = 0; t < 10; t += step) {
        if (std::abs(1 - springValue(t)) < tolerance) {
            if (settledSince < 0)
                settledSince = t;
            if (t - settledSince >= 0.1)
                return settledSince;
        } else {
            // Leaving the tolerance restarts the wait, so a spring swinging through its target
            // does not count as settled.
            settledSince = -1;
        }
    }
    return 10;
}

double TimingCurve::progress(double elapsed, double duration) const
{
    if (m_spring) {
        if (elapsed <= 0)
            return 0;
        // Snaps to exactly 1 once settled.
        return elapsed >= settlingDuration() ? 1 : springValue(elapsed);
    }
    // Tested first to keep a zero duration out of the division; such an animation is finished even
    // at elapsed 0.
    if (duration <= 0 || elapsed >= duration)
        return 1;
    if (elapsed <= 0)
        return 0;
    return m_easing.valueForProgress(std::clamp(elapsed / duration, 0.0, 1.0));
}

} // namespace zelvo
