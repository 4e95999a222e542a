#include "kit/vocabulary/symbol_icons.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

namespace zelvo {

QString SymbolIcons::resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool SymbolIcons::contains(const QString &name)
{
    return QFile::exists(resourcePath(name));
}

namespace {

/// Icons drawn before, by name, size, colour and ratio: views draw theirs in each paint, and parsing and drawing the
/// SVG anew every time cost more than the rest of a frame. Any thread may draw icons.
struct SymbolIconCache
{
    std::mutex mutex;
    QCache<QString, QImage> images{256};
};

SymbolIconCache &symbolIconCache()
{
    static auto *cache = new SymbolIconCache;
    return *cache;
}

} // namespace

QImage SymbolIcons::render(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("%1 %2 %3 %4")
                            .arg(name, QString::number(size), color.name(QColor::HexArgb), QString::number(devicePixelRatio));
    SymbolIconCache &cache = symbolIconCache();
    {
        std::lock_guard lock(cache.mutex);
        if (const QImage *drawn = cache.images.object(key))
            return *drawn;
    }
    const QImage image = renderUncached(name, size, color, devicePixelRatio);
    std::lock_guard lock(cache.mutex);
    cache.images.insert(key, new QImage(image));
    return image;
}

QImage SymbolIcons::renderUncached(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio)
{
    const int side = qMax(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!contains(name)) {
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    }
    QSvgRenderer renderer(resourcePath(name));
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // The icons are drawn in black; keep their coverage and take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace zelvo
