/*
 * Draws the brand mark from one set of proportions on a 64-unit grid, so the widget, the rendered
 * images and the tray icon share the same shape. forSize scales the grid to a side, and paint
 * draws the result with the painter it is given; paintEvent and render both go through it. The
 * tray icon builds on render: a black template for each pixel ratio, recoloured afterwards.
 */
#include "app/chrome/zelvo_mark.h"

#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QPainter>
#include <QtMath>

namespace zelvo {

ZelvoMarkGeometry ZelvoMarkGeometry::forSize(qreal size)
{
    Q_ASSERT(size >= 0);
    ZelvoMarkGeometry geometry;
    // A side of 16 gives a unit of 0.25: a 12-wide square at 2, a line of 1.25 and a dot 4.25 wide
    // at 7.375.
    const qreal u = size / 64.0;
    geometry.unit = u;
    geometry.square = QRectF(8 * u, 8 * u, 48 * u, 48 * u);
    geometry.lineWidth = 5 * u;
    geometry.cornerRadius = 15 * u;
    geometry.dot = QRectF(29.5 * u, 29.5 * u, 17 * u, 17 * u);
    return geometry;
}

QRectF ZelvoMarkGeometry::strokeRect() const
{
    // A pen is centred on its path, so half the line falls on either side of it.
    const qreal half = lineWidth / 2;
    return square.adjusted(half, half, -half, -half);
}

qreal ZelvoMarkGeometry::strokeRadius() const
{
    return cornerRadius - lineWidth / 2;
}

ZelvoMark::ZelvoMark(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    Q_ASSERT(size > 0);
    setObjectName(QStringLiteral("zelvoMark"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Widgets have whole-pixel sizes; rounding up leaves room for a fractional side, while m_size
    // keeps the exact value for painting.
    const int side = qCeil(size);
    setFixedSize(side, side);
}

QSize ZelvoMark::sizeHint() const
{
    const int side = qCeil(m_size);
    return {side, side};
}

void ZelvoMark::paint(QPainter &painter, const QPointF &origin, qreal size, const QColor &outline, const QColor &dot)
{
    const ZelvoMarkGeometry geometry = ZelvoMarkGeometry::forSize(size);
    // Paired with the restore below, so the caller gets its pen, brush and transform back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    QPen pen(outline, geometry.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked along the inset line so the outline stays inside the square.
    painter.drawRoundedRect(geometry.strokeRect(), geometry.strokeRadius(), geometry.strokeRadius());
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(geometry.dot);
    painter.restore();
}

QImage ZelvoMark::render(qreal size, qreal devicePixelRatio, const QColor &outline, const QColor &dot)
{
    Q_ASSERT(size > 0 && devicePixelRatio > 0);
    const int side = qCeil(size * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so paint works in logical units: side 18 at ratio 2 fills 36
    // pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QPointF(0, 0), size, outline, dot);
    return image;
}

QImage ZelvoMark::statusItemTemplateImage(qreal devicePixelRatio)
{
    // Always drawn at the tray's size, whatever it is shown at; only the coverage counts.
    return render(statusItemSize, devicePixelRatio, Qt::black, Qt::black);
}

QIcon ZelvoMark::statusItemIcon(const QColor &tint)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QImage image = statusItemTemplateImage(ratio);
        QPainter painter(&image);
        // SourceIn keeps the template's alpha and takes the colour from the fill, so transparent
        // pixels stay transparent and smoothed edges stay soft.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, statusItemSize, statusItemSize), tint);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    icon.setIsMask(true);
    return icon;
}

void ZelvoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Appearance appearance = appearanceForPalette(palette());
    paint(painter, QPointF(0, 0), m_size, DesignTokens::Colors::textPrimary().resolve(appearance),
          DesignTokens::Colors::accent().resolve(appearance));
}

} // namespace zelvo
