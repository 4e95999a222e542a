#include "kit/canvas_view/symbol_raster.h"

#include "kit/vocabulary/symbol_icons.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace zelvo {

std::optional<QImage> SymbolRaster::image(const QString &systemName, double pointSize, SymbolWeight weight,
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

} // namespace zelvo
