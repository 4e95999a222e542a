#include "kit/vocabulary/view_style.h"

#include "kit/vocabulary/design_tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <numbers>

namespace zelvo {
namespace {

namespace Metrics = DesignTokens::Metrics;
namespace Colors = DesignTokens::Colors;

// Qt has no backdrop blur for widgets, and a material that does not blur only lets thumbnails and text behind the
// island show through its content: the panel fill under the island tint is opaque.
constexpr qreal kMaterialOpacity = 1.0;

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A stroke of `width` that lies inside the edge of the rounded rectangle.
void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, qreal width, const QColor &color)
{
    const qreal inset = width / 2;
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, radius - inset)));
}

} // namespace

ViewStyle::Shadow ViewStyle::shadow(const ShadowSpec &spec, Appearance appearance)
{
    return {spec.color().resolve(appearance), spec.blur, QPointF(0, spec.y)};
}

ViewStyle::Shadow ViewStyle::islandShadow(const Island &island, Appearance appearance)
{
    if (!island.castsShadow)
        return {QColor(Qt::transparent), 0, QPointF()};
    return shadow(DesignTokens::Shadows::island, appearance);
}

QPainterPath ViewStyle::islandPath(const QRectF &rect, IslandShape shape)
{
    const qreal radius = shape == IslandShape::Capsule ? qMin(rect.width(), rect.height()) / 2 : Metrics::radiusIsland;
    return roundedRect(rect, radius);
}

void ViewStyle::paintIsland(QPainter &painter, const QRectF &rect, const Island &island, Appearance appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = islandPath(rect, island.shape);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, withOpacity(Colors::panelBackground().resolve(appearance), kMaterialOpacity));
    painter.fillPath(shape, Colors::islandTint().resolve(appearance));
    const qreal radius = island.shape == IslandShape::Capsule ? qMin(rect.width(), rect.height()) / 2
                                                               : Metrics::radiusIsland;
    strokeInside(painter, rect, radius, Metrics::hairlineWidth, Colors::hairline().resolve(appearance));
    painter.restore();
}

QColor ViewStyle::fieldTextColor(bool enabled, Appearance appearance)
{
    return (enabled ? Colors::textPrimary() : Colors::textTertiary()).resolve(appearance);
}

void ViewStyle::paintFieldBackground(QPainter &painter, const QRectF &rect, bool enabled, Appearance appearance)
{
    const qreal opacity = enabled ? 1 : Colors::disabledFieldAlpha;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(rect, Metrics::radiusButton),
                     withOpacity(Colors::regionFill().resolve(appearance), opacity));
    strokeInside(painter, rect, Metrics::radiusButton, Metrics::hairlineWidth,
                 withOpacity(Colors::hairlineSoft().resolve(appearance), opacity));
    painter.restore();
}

void ViewStyle::paintHairlineBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, bool soft,
                                    qreal opacity, Appearance appearance)
{
    const DynamicColor &color = soft ? Colors::hairlineSoft() : Colors::hairline();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    strokeInside(painter, rect, cornerRadius, Metrics::hairlineWidth,
                 withOpacity(color.resolve(appearance), qBound<qreal>(0, opacity, 1)));
    painter.restore();
}

QLinearGradient ViewStyle::photoPlaceholderGradient(qint64 variant, Appearance appearance)
{
    const Colors::PhotoPlaceholderStyle &style = Colors::photoPlaceholders().at(variant);
    const qreal theta = style.angleDegrees * std::numbers::pi / 180;
    QLinearGradient gradient(QPointF(0.5 - 0.5 * std::sin(theta), 0.5 + 0.5 * std::cos(theta)),
                             QPointF(0.5 + 0.5 * std::sin(theta), 0.5 - 0.5 * std::cos(theta)));
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    for (qsizetype i = 0; i < qMin(style.stops.size(), style.locations.size()); ++i)
        gradient.setColorAt(style.locations.at(i), style.stops.at(i).resolve(appearance));
    return gradient;
}

} // namespace zelvo
