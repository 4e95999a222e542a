#include "kit/canvas_view/symbol_raster.h"

#include "kit/vocabulary/symbol_icons.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <tuple>

namespace zelvo {

namespace {

/// The rasters drawn so far, by symbol, size, weight and colour. Safe to hand out again: a raster depends on nothing
/// else (the bundled symbols never change while the process runs), and a `QImage` is shared until one holder
/// paints into it. Every group of a space shows the same few symbols, so each would otherwise keep a copy of its own.
struct SymbolRasterKey
{
    QString name;
    double pointSize;
    SymbolWeight weight;
    QRgb color;
    friend bool operator==(const SymbolRasterKey &a, const SymbolRasterKey &b)
    {
        return std::tie(a.name, a.pointSize, a.weight, a.color) == std::tie(b.name, b.pointSize, b.weight, b.color);
    }
};

size_t qHash(const SymbolRasterKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.pointSize, int(key.weight), key.color);
}

struct SymbolRasterCache
{
    /// Tints come from a palette and a few group colours; past this many the cache starts again.
    static constexpr qsizetype maxEntries = 512;
    QMutex lock;
    QHash<SymbolRasterKey, std::optional<QImage>> rasters;
};

SymbolRasterCache &symbolRasterCache()
{
    static SymbolRasterCache cache;
    return cache;
}

std::optional<QImage> drawSymbolRaster(const QString &systemName, double pointSize, SymbolWeight weight,
                                       const QColor &color)
{
    if (!(pointSize > 0) || !std::isfinite(pointSize) || !SymbolIcons::contains(systemName))
        return std::nullopt;
    QSvgRenderer renderer(SymbolIcons::resourcePath(systemName));
    if (!renderer.isValid())
        return std::nullopt;
    const QSizeF box = renderer.viewBoxF().size();
    if (box.isEmpty())
        return std::nullopt;
    // Point size is the symbol's height; the width keeps the drawing's proportions.
    const double w = pointSize * box.width() / box.height();
    const double h = pointSize;
    const int pixelsWide = int(2 * w);
    const int pixelsHigh = int(2 * h);
    if (pixelsWide <= 0 || pixelsHigh <= 0)
        return std::nullopt;
    QImage image(pixelsWide, pixelsHigh, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixelsWide, pixelsHigh));
        if (weight == SymbolWeight::Semibold) {
            // A second pass, a hair wider, thickens the strokes without changing the outline's place.
            renderer.render(&painter, QRectF(-0.5, -0.5, pixelsWide + 1, pixelsHigh + 1));
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(2);
    return image;
}

} // namespace

std::optional<QImage> SymbolRaster::image(const QString &systemName, double pointSize, SymbolWeight weight,
                                          const QColor &color)
{
    const SymbolRasterKey key{systemName, pointSize, weight, color.rgba()};
    SymbolRasterCache &cache = symbolRasterCache();
    {
        const QMutexLocker locked(&cache.lock);
        const auto found = cache.rasters.constFind(key);
        if (found != cache.rasters.cend())
            return found.value();
    }
    std::optional<QImage> drawn = drawSymbolRaster(systemName, pointSize, weight, color);
    const QMutexLocker locked(&cache.lock);
    if (cache.rasters.size() >= SymbolRasterCache::maxEntries)
        cache.rasters.clear();
    cache.rasters.insert(key, drawn);
    return drawn;
}

} // namespace zelvo
