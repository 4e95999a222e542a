#pragma once

#include <QEasingCurve>

namespace zelvo {

/// How an animation's progress follows time: a cubic Bézier curve (the ease-out of the motion tokens is
/// (0,0)-(0.58,1)) or an analytic damped spring, which may overshoot 1 before it settles.
class TimingCurve
{
public:
    /// Linear progress.
    TimingCurve();
    static TimingCurve linear() { return TimingCurve(); }
    /// Control points (x1, y1), (x2, y2) of a cubic Bézier from (0,0) to (1,1).
    static TimingCurve bezier(double x1, double y1, double x2, double y2);
    static TimingCurve easeOut() { return bezier(0, 0, 0.58, 1); }
    static TimingCurve easeIn() { return bezier(0.42, 0, 1, 1); }
    static TimingCurve easeInEaseOut() { return bezier(0.42, 0, 0.58, 1); }
    /// A spring of unit mass pulled from 0 to 1 with the given stiffness and damping; its duration is ignored: it
    /// ends when it has settled (`settlingDuration`).
    static TimingCurve spring(double stiffness, double damping, double initialVelocity = 0);
    /// Adopts a Qt curve (a Bézier spline keeps its control points).
    static TimingCurve fromEasing(const QEasingCurve &curve);

    bool isSpring() const { return m_spring; }
    /// Progress at `elapsed` seconds of an animation of `duration` seconds; 1 at and after the end.
    double progress(double elapsed, double duration) const;
    /// The time a spring needs to come within 0.1 % of its target and stay there; 0 for other curves.
    double settlingDuration() const;

private:
    double springValue(double t) const;

    QEasingCurve m_easing{QEasingCurve::Linear};
    bool m_spring = false;
    double m_stiffness = 0;
    double m_damping = 0;
    double m_velocity = 0;
};

} // namespace zelvo
