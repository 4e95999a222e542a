#include "kit/canvas_view/layer_item.h"

#include "kit/canvas_view/layer.h"

#include <QPainter>

#include <cmath>

namespace zelvo {

LayerItem::LayerItem(Layer *layer, Painter painter, qreal margin, bool cachesFace, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_layer(layer), m_painter(std::move(painter)), m_margin(margin),
      m_cachesFace(cachesFace)
{
    Q_ASSERT(m_layer);
    m_layer->setPresentationObserver([this] { sync(); });
    sync();
}

LayerItem::~LayerItem()
{
    m_layer->setPresentationObserver(nullptr);
}

QRectF LayerItem::boundingRect() const
{
    return m_bounds;
}

void LayerItem::sync()
{
    const QRectF frame = m_layer->presentationFrame();
    const QRectF bounds = QRectF(QPointF(), frame.size()).adjusted(-m_margin, -m_margin, m_margin, m_margin);
    if (bounds != m_bounds) {
        prepareGeometryChange();
        m_bounds = bounds;
    }
    setPos(frame.topLeft());
    setZValue(m_layer->zPosition());
    setOpacity(m_layer->presentationOpacity());
    setTransform(m_layer->presentationTransform());
    setVisible(!m_layer->isHidden());
    update();
}

void LayerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_bounds.isEmpty())
        return;
    if (!m_cachesFace) {
        m_painter(*painter);
        return;
    }
    // Huge layers are painted directly rather than cached.
    const QSizeF pixels = m_bounds.size() * 2;
    if (pixels.width() > 4096 || pixels.height() > 4096) {
        m_painter(*painter);
        return;
    }
    if (m_face.isNull() || m_faceGeneration != m_layer->contentGeneration()
        || m_face.size() != QSize(int(std::ceil(pixels.width())), int(std::ceil(pixels.height())))) {
        m_face = QPixmap(QSize(int(std::ceil(pixels.width())), int(std::ceil(pixels.height()))));
        m_face.setDevicePixelRatio(2);
        m_face.fill(Qt::transparent);
        QPainter facePainter(&m_face);
        facePainter.setRenderHint(QPainter::Antialiasing);
        facePainter.setRenderHint(QPainter::TextAntialiasing);
        facePainter.translate(-m_bounds.topLeft());
        m_painter(facePainter);
        m_faceGeneration = m_layer->contentGeneration();
        ++m_faceRenders;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(m_bounds.topLeft(), m_face);
}

} // namespace zelvo
