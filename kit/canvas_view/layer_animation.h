#pragma once

#include "kit/canvas_view/timing_curve.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <limits>
#include <variant>

namespace zelvo {

/// The model values of a layer that animations can drive.
enum class LayerProperty {
    Position,
    Bounds,
    Opacity,
    Transform,
    BackgroundColor,
    BorderColor,
    BorderWidth,
    ShadowOpacity,
    /// A value of the layer's own (a path's bulge, a fade) read back with `Layer::presentationScalar`.
    Custom,
};

using LayerValue = std::variant<double, QPointF, QSizeF, QTransform, QColor>;

/// `from` and `to` mixed by `t` (0 → from, 1 → to; a spring may pass 1). Values of different kinds give `to`.
LayerValue interpolate(const LayerValue &from, const LayerValue &to, double t);

/// One animation of one layer value, kept under a key on the layer ("position", "groupLift", …).
struct LayerAnimation
{
    LayerProperty property = LayerProperty::Opacity;
    LayerValue from;
    LayerValue to;
    /// Media time of the start; NaN means "when added".
    double beginTime = std::numeric_limits<double>::quiet_NaN();
    double duration = 0;
    TimingCurve curve;
    /// Before its begin time the animation already shows `from`.
    bool fillBackwards = false;
    /// Finished animations are dropped; one that stays shows `to` until it is removed.
    bool removedOnCompletion = true;
    /// Adds its value to what the layer shows below it (a position is displaced by it) instead of replacing it;
    /// numbers and points only, others replace.
    bool additive = false;

    /// The time from the begin to the end: the spring's settling time for a spring.
    double activeDuration() const { return curve.isSpring() ? curve.settlingDuration() : duration; }
};

} // namespace zelvo
