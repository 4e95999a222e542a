#include "app/window/cached_drop_shadow_effect.h"

#include <QPainter>
#include <QPixmap>

// The blur the stock drop shadow uses (Qt Widgets exports it without a public header).
void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);

namespace zelvo {

CachedDropShadowEffect::CachedDropShadowEffect(QObject *parent) : QGraphicsDropShadowEffect(parent) {}

void CachedDropShadowEffect::draw(QPainter *painter)
{
    // What the stock effect does, with its filter's steps written out so the blurred shadow can be kept.
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    // In device coordinates, so the source is not scaled.
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(at), shadowOf(source));
    painter->drawPixmap(QPointF(at), source, QRectF());
    painter->setWorldTransform(restore);
}

const QImage &CachedDropShadowEffect::shadowOf(const QPixmap &source)
{
    QImage pixels = source.toImage();
    if (!m_shadow.isNull() && m_offset == offset() && m_radius == blurRadius() && m_color == color()
        && pixels.devicePixelRatio() == m_source.devicePixelRatio() && pixels == m_source)
        return m_shadow;
    // The source at the offset, its alpha blurred, then filled with the colour where the blur left alpha.
    QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
    moved.setDevicePixelRatio(source.devicePixelRatio());
    moved.fill(0);
    {
        QPainter painter(&moved);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(offset(), source);
    }
    QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(source.devicePixelRatio());
    blurred.fill(0);
    {
        QPainter painter(&blurred);
        qt_blurImage(&painter, moved, blurRadius(), false, true, 0);
    }
    {
        QPainter painter(&blurred);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(blurred.rect(), color());
    }
    ++m_blurs;
    m_source = std::move(pixels);
    m_shadow = std::move(blurred);
    m_offset = offset();
    m_radius = blurRadius();
    m_color = color();
    return m_shadow;
}

} // namespace zelvo
