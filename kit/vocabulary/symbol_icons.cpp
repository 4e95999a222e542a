#include "kit/vocabulary/symbol_icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace zelvo {

QString SymbolIcons::resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool SymbolIcons::contains(const QString &name)
{
    return QFile::exists(resourcePath(name));
}

QImage SymbolIcons::render(const QString &name, qreal size, const QColor &color, qreal devicePixelRatio)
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
