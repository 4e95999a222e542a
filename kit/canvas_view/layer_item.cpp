#include "kit/canvas_view/layer_item.h"

#include "kit/canvas_view/layer.h"

#include <QPaintDevice>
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
    // An offscreen scene render asks every item to paint: skip what lands outside the target, so faces are made
    // only for what shows.
    if (const QPaintDevice *device = painter->device()) {
        const QRectF target(0, 0, device->width(), device->height());
        if (!painter->worldTransform().mapRect(m_bounds).intersects(target))
            return;
    }
    if (!m_cachesFace) {
        m_painter(*painter);
        return;
    }
    // Faces are cached at device pixel ratio 2; far out (zoom below a half) a quarter of that is plenty and keeps
    // thousands of faces small. Huge layers are painted directly.
    const QTransform world = painter->worldTransform();
    const qreal zoom = std::sqrt(qAbs(world.determinant()));
    const qreal ratio = zoom >= 0.5 ? 2.0 : 0.5;
    const QSizeF pixels = m_bounds.size() * ratio;
    if (pixels.width() > 4096 || pixels.height() > 4096) {
        m_painter(*painter);
        return;
    }
    const QSize faceSize(int(std::ceil(pixels.width())), int(std::ceil(pixels.height())));
    if (m_face.isNull() || m_faceGeneration != m_layer->contentGeneration() || m_face.size() != faceSize) {
        m_face = QPixmap(faceSize);
        m_face.setDevicePixelRatio(ratio);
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
