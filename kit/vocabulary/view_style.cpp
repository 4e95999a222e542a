#include "kit/vocabulary/view_style.h"

#include "kit/vocabulary/design_tokens.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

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

// The island's three colours as its appearance resolves them. They key the cached pictures, so that a change of
// appearance, or of a token, draws anew instead of showing the old colours.
struct IslandColors
{
    QColor material;
    QColor tint;
    QColor hairline;
    friend bool operator==(const IslandColors &, const IslandColors &) = default;
};

IslandColors islandColors(Appearance appearance)
{
    return {withOpacity(Colors::panelBackground().resolve(appearance), kMaterialOpacity),
            Colors::islandTint().resolve(appearance), Colors::hairline().resolve(appearance)};
}

qreal islandRadius(const QRectF &rect, ViewStyle::IslandShape shape)
{
    return shape == ViewStyle::IslandShape::Capsule ? qMin(rect.width(), rect.height()) / 2 : Metrics::radiusIsland;
}

void paintIslandDirectly(QPainter &painter, const QRectF &rect, ViewStyle::IslandShape shape,
                         const IslandColors &colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = roundedRect(rect, islandRadius(rect, shape));
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.fillPath(outline, colors.material);
    painter.fillPath(outline, colors.tint);
    strokeInside(painter, rect, islandRadius(rect, shape), Metrics::hairlineWidth, colors.hairline);
    painter.restore();
}

// Stroking the thin antialiased hairline around a rounded outline costs far more than the fills (hundreds of
// microseconds for a small island, milliseconds for a large one at a device pixel ratio of 2), and islands repaint
// whenever what they hold changes. So an island is drawn once per size, shape, colours and device pixel ratio into
// a picture, which later paints copy. The copy lands on the same device pixels as drawing directly would, so
// only a painter that maps the island onto whole device pixels, composes normally at full opacity and paints
// through the raster engine uses it; anything else draws directly.
struct IslandImageKey
{
    QSizeF size;
    qreal devicePixelRatio = 1;
    ViewStyle::IslandShape shape = ViewStyle::IslandShape::RoundedRectangle;
    IslandColors colors;
    friend bool operator==(const IslandImageKey &, const IslandImageKey &) = default;
};

struct IslandImageCache
{
    std::mutex mutex;
    // Most recently used last; few islands are on screen at once, so a short list searched in order is enough.
    std::vector<std::pair<IslandImageKey, QImage>> entries;
    qsizetype bytes = 0;
};

// A picture larger than this (a 2,048 by 2,048 device pixel island) is drawn directly each time rather than held.
constexpr qsizetype kIslandImageMaxBytes = qsizetype(16) << 20;
constexpr qsizetype kIslandCacheMaxBytes = qsizetype(48) << 20;
constexpr std::size_t kIslandCacheMaxEntries = 48;

IslandImageCache &islandImageCache()
{
    // Never destroyed, so that a paint during static destruction meets no freed cache.
    static auto *cache = new IslandImageCache;
    return *cache;
}

bool isWholeDevicePixel(qreal value)
{
    return std::abs(value - std::round(value)) < 1e-6;
}

std::optional<QImage> cachedIslandImage(QPainter &painter, const QRectF &rect, ViewStyle::IslandShape shape,
                                        const IslandColors &colors)
{
    if (rect.isEmpty() || !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return std::nullopt;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale || dpr <= 0 || transform.m11() != dpr || transform.m22() != dpr)
        return std::nullopt;
    const QPointF origin = transform.map(rect.topLeft());
    if (!isWholeDevicePixel(origin.x()) || !isWholeDevicePixel(origin.y()))
        return std::nullopt;
    const QSize pixels(int(std::ceil(rect.width() * dpr - 1e-6)), int(std::ceil(rect.height() * dpr - 1e-6)));
    const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
    if (pixels.isEmpty() || bytes > kIslandImageMaxBytes)
        return std::nullopt;

    const IslandImageKey key{rect.size(), dpr, shape, colors};
    IslandImageCache &cache = islandImageCache();
    {
        const std::lock_guard lock(cache.mutex);
        for (auto entry = cache.entries.begin(); entry != cache.entries.end(); ++entry) {
            if (entry->first == key) {
                std::rotate(entry, entry + 1, cache.entries.end());
                return cache.entries.back().second;
            }
        }
    }

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter imagePainter(&image);
        paintIslandDirectly(imagePainter, QRectF(QPointF(0, 0), rect.size()), shape, colors);
    }

    const std::lock_guard lock(cache.mutex);
    cache.entries.emplace_back(key, image);
    cache.bytes += bytes;
    while (cache.entries.size() > kIslandCacheMaxEntries || cache.bytes > kIslandCacheMaxBytes) {
        const QImage &oldest = cache.entries.front().second;
        cache.bytes -= qsizetype(oldest.width()) * oldest.height() * 4;
        cache.entries.erase(cache.entries.begin());
    }
    return image;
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
    Q_ASSERT(painter.isActive());
    const IslandColors colors = islandColors(appearance);
    if (const std::optional<QImage> image = cachedIslandImage(painter, rect, island.shape, colors)) {
        painter.drawImage(rect.topLeft(), *image);
        return;
    }
    paintIslandDirectly(painter, rect, island.shape, colors);
}

void ViewStyle::clearIslandCache()
{
    IslandImageCache &cache = islandImageCache();
    const std::lock_guard lock(cache.mutex);
    cache.entries.clear();
    cache.bytes = 0;
}

qsizetype ViewStyle::islandCacheSize()
{
    IslandImageCache &cache = islandImageCache();
    const std::lock_guard lock(cache.mutex);
    return qsizetype(cache.entries.size());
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
