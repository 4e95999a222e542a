/*
 * Mixes two layer values of one kind component by component, testing the variant's alternatives in
 * turn and leaving color for last.
 */
#include "kit/canvas_view/layer_animation.h"

namespace zelvo {

namespace {

double mix(double a, double b, double t)
{
    // `t` is not clamped, so a spring's overshoot carries through: 10 to 20 at 1.1 gives 21.
    return a + (b - a) * t;
}

} // namespace

LayerValue interpolate(const LayerValue &from, const LayerValue &to, double t)
{
    // Every `std::get` on `to` below relies on this check; it would throw for another kind.
    if (from.index() != to.index())
        return to;
    if (const auto *a = std::get_if<double>(&from))
        return mix(*a, std::get<double>(to), t);
    if (const auto *a = std::get_if<QPointF>(&from)) {
        const QPointF b = std::get<QPointF>(to);
        return QPointF(mix(a->x(), b.x(), t), mix(a->y(), b.y(), t));
    }
    if (const auto *a = std::get_if<QSizeF>(&from)) {
        const QSizeF b = std::get<QSizeF>(to);
        return QSizeF(mix(a->width(), b.width(), t), mix(a->height(), b.height(), t));
    }
    if (const auto *a = std::get_if<QTransform>(&from)) {
        // Element-wise: the layers' transforms are affine scale/rotate/translate mixes of small angles.
        const QTransform b = std::get<QTransform>(to);
        return QTransform(mix(a->m11(), b.m11(), t), mix(a->m12(), b.m12(), t), mix(a->m13(), b.m13(), t),
                          mix(a->m21(), b.m21(), t), mix(a->m22(), b.m22(), t), mix(a->m23(), b.m23(), t),
                          mix(a->m31(), b.m31(), t), mix(a->m32(), b.m32(), t), mix(a->m33(), b.m33(), t));
    }
    // Only colors get this far; both become RGB so that the same channels are mixed.
    const QColor a = std::get<QColor>(from).toRgb();
    const QColor b = std::get<QColor>(to).toRgb();
    // Unlike the other kinds, colors stop at the ends: an alpha of 1.1 would make `fromRgbF`
    // return an invalid color.
    const double clamped = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(float(mix(a.redF(), b.redF(), clamped)), float(mix(a.greenF(), b.greenF(), clamped)),
                            float(mix(a.blueF(), b.blueF(), clamped)), float(mix(a.alphaF(), b.alphaF(), clamped)));
}

} // namespace zelvo
