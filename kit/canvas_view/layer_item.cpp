#include "kit/canvas_view/layer_item.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/layer_part.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace {

void drawFace(QPainter &painter, const CardFaceCache::Face &face, bool moving)
{
    // Scaled while the viewport moves, a face is sampled without filtering: a zoomed-out frame holds a thousand of
    // them, and the settled frame draws them filtered (or at their resolution) again. At one face pixel per device
    // pixel, only moved, filtering changes nothing, yet it sends the blit down the raster engine's general path,
    // which splits every face taller than a few dozen rows over the thread pool; unfiltered it is one plain blend
    // with the same pixels (placed by the same rounding).
    const bool oneToOne = painter.deviceTransform().type() <= QTransform::TxTranslate && face.ratio == 1;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !moving && !oneToOne);
    painter.drawPixmap(face.rect.topLeft(), face.pixmap);
    painter.restore();
}

} // namespace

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
    if (m_layer)
        m_layer->setPresentationObserver(nullptr);
}

void LayerItem::unbind()
{
    Q_ASSERT(!scene());
    if (!m_layer)
        return;
    m_layer->setPresentationObserver(nullptr);
    m_layer = nullptr;
}

QRectF LayerItem::boundingRect() const
{
    return m_bounds;
}

void LayerItem::sync()
{
    if (!m_layer)
        return;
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

void LayerItem::setFaceCache(std::shared_ptr<CardFaceCache> faces)
{
    if (faces != m_faces && m_layer)
        m_layer->faceSlot().release();
    m_faces = std::move(faces);
}

qreal LayerItem::faceRatio(qreal needed)
{
    for (const qreal ratio : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        if (needed <= ratio * 1.001)
            return ratio;
    }
    return 0;
}

void LayerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_bounds.isEmpty() || !m_layer)
        return;
    // An offscreen scene render asks every item to paint: skip what lands outside the target, so faces are made
    // only for what shows.
    if (const QPaintDevice *device = painter->device()) {
        const QRectF target(0, 0, device->width(), device->height());
        if (!painter->worldTransform().mapRect(m_bounds).intersects(target))
            return;
    }
    // While an animation changes the painting, or text rectangles are being recorded, only direct painting is right.
    if (!m_cachesFace || m_layer->animatesContent() || LayerPart::recordsText()) {
        m_painter(*painter);
        return;
    }
    paintFace(*painter);
}

void LayerItem::paintFace(QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    const qreal deviceRatio = device ? device->devicePixelRatioF() : 1.0;
    const qreal ratio = faceRatio(std::sqrt(qAbs(painter.worldTransform().determinant())) * deviceRatio);
    QRectF rect = m_layer->faceRect();
    if (rect.isEmpty())
        rect = m_bounds;
    rect = QRectF(rect.toAlignedRect());
    const QSizeF pixels = rect.size() * ratio;
    if (ratio == 0 || pixels.width() > 4096 || pixels.height() > 4096) {
        m_painter(painter);
        return;
    }
    if (!m_faces)
        m_faces = CardFaceCache::shared();
    CardFaceCache &faces = *m_faces;
    CardFaceCache::Slot &slot = m_layer->faceSlot();
    const Appearance appearance = currentDrawingAppearance();
    const quint64 generation = m_layer->contentGeneration();
    const CardFaceCache::Face *face = faces.face(slot);
    const bool current =
        face && face->contentGeneration == generation && face->appearance == appearance && face->rect == rect;
    // A missing (or outdated) face is drawn unless a paced frame has spent its time: then a stand-in shows and a
    // later frame draws the face. A face of the right content at another resolution still shows (scaled) when
    // this frame has spent its time on faces already, or while the viewport moves; a later paint sharpens it.
    // A small face is scaled down from a larger one of the same content: a zoomed-out frame then blits a few
    // pixels per card instead of sampling a big face, and it costs little enough to be paced as a new face.
    // Once the viewport rests, reductions share the re-render budget like any face at another resolution: a zoom
    // that settles far out would otherwise scale a thousand faces down in its first frame.
    // While the viewport moves every frame repaints it all, and its settling repaints it again: only a frame that
    // catches up asks for the next one itself.
    const bool moving = faces.framePace() == CardFaceCache::FramePace::Gesture;
    const bool reduce = current && ratio < face->ratio && ratio <= smallFaceRatio;
    const bool draw = current ? face->ratio != ratio
                                    && (reduce && moving ? faces.frameMayDrawNew() : faces.frameMayRerender())
                              : faces.frameMayDrawNew() || !m_standIn;
    if (!current && !draw) {
        m_standIn(painter);
        faces.noteStandIn();
        ++m_standIns;
        if (!moving)
            queueUpdate();
        return;
    }
    if (draw) {
        QElapsedTimer timer;
        timer.start();
        CardFaceCache::Face fresh;
        fresh.rect = rect;
        fresh.ratio = ratio;
        fresh.contentGeneration = generation;
        fresh.appearance = appearance;
        const QSize size(int(std::ceil(pixels.width())), int(std::ceil(pixels.height())));
        if (reduce) {
            fresh.pixmap = face->pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            fresh.pixmap.setDevicePixelRatio(ratio);
            ++m_faceReductions;
        } else {
            fresh.pixmap = QPixmap(size);
            fresh.pixmap.setDevicePixelRatio(ratio);
            fresh.pixmap.fill(Qt::transparent);
            QPainter facePainter(&fresh.pixmap);
            facePainter.setRenderHint(QPainter::Antialiasing);
            facePainter.setRenderHint(QPainter::TextAntialiasing);
            facePainter.setRenderHint(QPainter::SmoothPixmapTransform);
            facePainter.translate(-rect.topLeft());
            m_painter(facePainter);
            ++m_faceRenders;
        }
        face = &faces.store(slot, std::move(fresh));
        faces.addFrameRenderTime(timer.nsecsElapsed());
    } else if (face->ratio != ratio && !moving) {
        queueUpdate();
    }
    drawFace(painter, *face, moving);
}

void LayerItem::queueUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updateQueued = false;
            update();
        },
        Qt::QueuedConnection);
}

} // namespace zelvo
