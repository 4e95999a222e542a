#include "kit/canvas_view/layer_item.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/banded_painting.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/device_pixels.h"
#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/layer_part.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace {

bool sameRatio(qreal a, qreal b)
{
    return qAbs(a - b) <= 1e-6 * b;
}

/// Device pixels per point of the painter when it only scales (alike both ways) and moves; 0 otherwise.
qreal uniformScale(const QTransform &device)
{
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || !sameRatio(device.m22(), device.m11()))
        return 0;
    return device.m11();
}

/// Draws a face. One at the painter's device resolution is copied pixel for pixel at its rounded device place, which
/// is what the screen shows at that zoom and the raster engine's plain blend; any other is scaled, filtered only when
/// it is the face this paint keeps (`filtered`): sampling a thousand faces mid-gesture, or faces about to be drawn
/// again at their resolution, would cost a frame several times over.
void drawFace(QPainter &painter, const CardFaceCache::Face &face, bool filtered)
{
    const QTransform device = painter.deviceTransform();
    painter.save();
    if (sameRatio(face.ratio, uniformScale(device))) {
        // In device pixels, where the card's frame lands through the whole device transform (the widget's place in
        // its window included), so the face covers exactly what hit tests and exposure take as the card.
        const QPoint at = device.map(face.rect.topLeft()).toPoint();
        paintInDevicePixels(painter);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The engine copies pixel for pixel only under a rectangular clip. The window's clip is a region wherever
        // islands cover the canvas; cut to the face it is one rectangle for every face away from their edges,
        // and the copy keeps off the general path (and the global thread pool it hands tall images to).
        painter.setClipRect(QRect(at, face.pixmap.size()), Qt::IntersectClip);
        painter.drawPixmap(QRectF(at, QSizeF(face.pixmap.size())), face.pixmap, QRectF(face.pixmap.rect()));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, filtered);
        // Turned (a lifted card), in bands of rows: drawn at once, the engine hands the face to the global pool.
        drawTurnedPixmapInBands(painter, face.rect.topLeft(), face.pixmap);
    }
    painter.restore();
}

/// The layer's painting over `rect` in a pixmap of `size` device pixels at `ratio` per point: a transparent one, or
/// a copy of `beneath` (a face drawn over the same rectangle at the same resolution) to paint over.
QPixmap paintedFace(const LayerItem::Painter &paint, const QRectF &rect, QSize size, qreal ratio,
                    const QPixmap *beneath = nullptr)
{
    Q_ASSERT(!beneath || beneath->size() == size);
    QPixmap pixmap = beneath ? beneath->copy() : QPixmap(size);
    if (!beneath)
        pixmap.fill(Qt::transparent);
    // A painter takes a pixel ratio under one as one: a face smaller than its points is scaled explicitly, and gets
    // its ratio once painted. Larger ones paint at their ratio, so what they draw picks images of that density.
    const bool belowOne = ratio < 1;
    pixmap.setDevicePixelRatio(belowOne ? 1 : ratio);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (belowOne)
            painter.scale(ratio, ratio);
        painter.translate(-rect.topLeft());
        paint(painter);
    }
    if (belowOne)
        pixmap.setDevicePixelRatio(ratio);
    return pixmap;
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
    setZValue(m_layer->drawingZPosition());
    setOpacity(m_layer->presentationOpacity());
    // Only a change is written: the item makes room for a transform at the first write even when it is the identity,
    // and most layers never have one.
    if (const QTransform transform = m_layer->presentationTransform(); transform != this->transform())
        setTransform(transform);
    setVisible(!m_layer->isHidden());
    update();
}

void LayerItem::setFaceCache(std::shared_ptr<CardFaceCache> faces)
{
    if (faces != m_faces && m_layer)
        m_layer->releaseFaces();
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
    // While text rectangles are being recorded, only direct painting is right.
    if (!m_cachesFace || LayerPart::recordsText()) {
        m_painter(*painter);
        return;
    }
    // While a lifted layer's shadow animates, or a dropped one's fades back as it turns level, the shadow is drawn
    // as it is now, over a face without the shadow: a settle of many cards would otherwise paint each of them
    // whole, turned, on every frame of it.
    const bool animates = m_layer->animatesContent();
    if (animates && m_bodyPainter && m_layer->animatesShadowAtMost()
        && (m_layer->paintsShadowApart() || m_layer->animatesTransform())) {
        m_shadowPainter(*painter);
        paintFace(*painter, m_bodyPainter, m_layer->bodyFaceSlot(), m_layer->bodyFaceRect(),
                  m_layer->shownDecorations(), false, true);
        return;
    }
    if (m_layer->bodyFaceSlot().hasFace())
        m_layer->bodyFaceSlot().release();
    // While an animation changes the painting, only direct painting is right.
    if (animates) {
        m_painter(*painter);
        return;
    }
    // Decorations go over a copy of the face beneath them, which stays for when they change or go. A lifted layer
    // is drawn whole: its face is turned.
    CardFaceCache::Slot *decorated = m_decorationPainter ? m_layer->decoratedFaceSlot() : nullptr;
    if (decorated && m_layer->hasDecorations() && !m_layer->paintsShadowApart()) {
        paintFace(*painter, m_painter, *decorated, m_layer->faceRect(), m_layer->decorationGeneration(), true);
        return;
    }
    if (decorated && decorated->hasFace())
        decorated->release();
    paintFace(*painter, m_painter, m_layer->faceSlot(), m_layer->faceRect(), m_layer->shownDecorations());
}

void LayerItem::setShadowApartPainters(Painter shadow, Painter body)
{
    Q_ASSERT(bool(shadow) == bool(body));
    m_shadowPainter = std::move(shadow);
    m_bodyPainter = std::move(body);
}

void LayerItem::setDecorationApartPainters(Painter beneath, Painter decorations)
{
    Q_ASSERT(bool(beneath) == bool(decorations));
    m_beneathPainter = std::move(beneath);
    m_decorationPainter = std::move(decorations);
}

QPixmap LayerItem::decoratedFace(const QRectF &rect, QSize size, qreal ratio)
{
    Q_ASSERT(m_beneathPainter && m_decorationPainter);
    CardFaceCache &faces = *m_faces;
    CardFaceCache::Slot &slot = m_layer->faceSlot();
    const CardFaceCache::Face *beneath = faces.face(slot);
    const quint64 generation = m_layer->contentGeneration();
    const Appearance appearance = currentDrawingAppearance();
    const bool current = beneath && beneath->contentGeneration == generation && beneath->appearance == appearance
                         && beneath->rect == rect && beneath->turned.isIdentity()
                         && beneath->decorations == CardFaceCache::noDecorations && sameRatio(beneath->ratio, ratio)
                         && beneath->pixmap.size() == size;
    if (!current) {
        CardFaceCache::Face fresh;
        fresh.rect = rect;
        fresh.ratio = ratio;
        fresh.contentGeneration = generation;
        fresh.appearance = appearance;
        fresh.pixmap = wholeFace(true, rect, size, ratio);
        ++m_faceRenders;
        beneath = &faces.store(slot, std::move(fresh));
    }
    ++m_decorationRenders;
    return paintedFace(m_decorationPainter, rect, size, ratio, &beneath->pixmap);
}

void LayerItem::setSharedStartPainters(StartKey start, Painter startPainter, Painter rest, Painter beneathRest)
{
    Q_ASSERT(start && startPainter && rest && beneathRest);
    m_startKey = std::move(start);
    m_startPainter = std::move(startPainter);
    m_restPainter = std::move(rest);
    m_beneathRestPainter = std::move(beneathRest);
}

QPixmap LayerItem::wholeFace(bool beneath, const QRectF &rect, QSize size, qreal ratio)
{
    const Painter &whole = beneath ? m_beneathPainter : m_painter;
    std::optional<CardFaceCache::SharedStart> start = m_startKey ? m_startKey() : std::nullopt;
    if (!start)
        return paintedFace(whole, rect, size, ratio);
    // The start is drawn at this place, size and resolution, in this look: all of them belong to its key.
    const double place[] = {rect.x(), rect.y(), rect.width(), rect.height(), ratio};
    const int pixels[] = {size.width(), size.height(), int(currentDrawingAppearance())};
    start->key.append(reinterpret_cast<const char *>(place), sizeof place);
    start->key.append(reinterpret_cast<const char *>(pixels), sizeof pixels);
    CardFaceCache &faces = *m_faces;
    const QPixmap *drawn = faces.sharedStart(start->key);
    if (!drawn)
        drawn = &faces.storeSharedStart(std::move(*start), paintedFace(m_startPainter, rect, size, ratio));
    ++m_sharedStartUses;
    return paintedFace(beneath ? m_beneathRestPainter : m_restPainter, rect, size, ratio, drawn);
}

void LayerItem::paintFace(QPainter &painter, const Painter &paint, CardFaceCache::Slot &slot, QRectF rect,
                          quint64 decorations, bool overFace, bool directWhenPaced)
{
    // A face is drawn at the device resolution of this paint where the painter only scales: at rest every face is
    // then copied pixel for pixel, sharp at any zoom. While the viewport moves, faces already drawn follow the zoom
    // in steps of two (shown scaled in between), so a pinch does not paint every face again each frame.
    const QTransform device = painter.deviceTransform();
    const qreal stepped = faceRatio(std::sqrt(qAbs(device.determinant())));
    const qreal exact = stepped == 0 ? 0 : uniformScale(device);
    if (rect.isEmpty())
        rect = m_bounds;
    rect = QRectF(rect.toAlignedRect());
    if (!m_faces)
        m_faces = CardFaceCache::shared();
    CardFaceCache &faces = *m_faces;
    const Appearance appearance = currentDrawingAppearance();
    const quint64 generation = m_layer->contentGeneration();
    const CardFaceCache::Face *face = faces.face(slot);
    const bool moving = faces.framePace() == CardFaceCache::FramePace::Gesture;
    // A lifted layer is drawn turned: a face turned alike is copied pixel for pixel instead of being resampled,
    // once its turn stops changing.
    if (exact == 0 && !moving && m_layer->paintsShadowApart() && !m_layer->animatesTransform()
        && paintTurnedFace(painter, paint, slot, rect, decorations))
        return;
    const bool current = face && face->contentGeneration == generation && face->appearance == appearance
                         && face->rect == rect && face->turned.isIdentity() && face->decorations == decorations;
    // While the layer's own transform animates (a card flying out of a collapsed group's box, or into it, or a
    // dropped card turning level), its face is drawn at the resolution the layer rests at and shown transformed,
    // smoothly resampled: drawn again at each frame's scale, the faces would spend every frame's re-render budget
    // on pixmaps the next frame throws away, and the animation's end would draw them once more.
    const qreal restRatio = !moving ? restingRatio(device) : 0;
    const bool flying = restRatio > 0 && !sameRatio(restRatio, exact);
    const qreal ratio = flying ? restRatio : exact != 0 && !(current && moving) ? exact : stepped;
    const QSizeF pixels = rect.size() * ratio;
    if (ratio == 0 || pixels.width() > 4096 || pixels.height() > 4096) {
        paint(painter);
        return;
    }
    // A missing (or outdated) face is drawn unless a paced frame has spent its time: then a stand-in shows and a
    // later frame draws the face. A face of the right content at another resolution still shows (scaled) when
    // this frame has spent its time on faces already, or while the viewport moves; a later paint sharpens it.
    // A small face is scaled down from a larger one of the same content: a zoomed-out frame then blits a few
    // pixels per card instead of sampling a big face, and it costs little enough to be paced as a new face.
    // Once the viewport rests, reductions share the re-render budget like any face at another resolution: a zoom
    // that settles far out would otherwise scale a thousand faces down in its first frame.
    // While the viewport moves every frame repaints it all, and its settling repaints it again: only a frame that
    // catches up asks for the next one itself.
    const bool atResolution =
        current && (sameRatio(face->ratio, ratio) || (exact != 0 && sameRatio(face->ratio, exact)));
    const bool reduce = current && !atResolution && ratio < face->ratio && ratio <= smallFaceRatio;
    const bool draw = current ? !atResolution
                                    && (reduce && moving ? faces.frameMayDrawNew() : faces.frameMayRerender())
                              : (flying && !directWhenPaced ? faces.frameMayDrawNewPaced() : faces.frameMayDrawNew())
                                    || !m_standIn;
    // A settling card's face is drawn unless the frame has spent its time, like any new face (not paced as a
    // flight's): were the faces of many cards left to later frames, each would be painted whole in the meantime,
    // and those frames would have still less time for faces. One the frame has no time for is painted directly,
    // where a stand-in would show mid-animation, and a later frame draws it.
    if (!current && !draw && directWhenPaced) {
        paint(painter);
        queueUpdate();
        return;
    }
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
        fresh.decorations = decorations;
        const QSize size(int(std::ceil(pixels.width() - 1e-6)), int(std::ceil(pixels.height() - 1e-6)));
        if (reduce) {
            fresh.pixmap = face->pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            fresh.pixmap.setDevicePixelRatio(ratio);
            ++m_faceReductions;
        } else if (overFace) {
            // The old face may leave the cache as the one beneath is kept: it is not read again.
            face = nullptr;
            fresh.pixmap = decoratedFace(rect, size, ratio);
        } else {
            fresh.pixmap = &paint == &m_painter ? wholeFace(false, rect, size, ratio)
                                                : paintedFace(paint, rect, size, ratio);
            ++m_faceRenders;
        }
        face = &faces.store(slot, std::move(fresh));
        faces.addFrameRenderTime(timer.nsecsElapsed());
    } else if (!atResolution && !moving) {
        queueUpdate();
    }
    // Filtered only where this face is the one kept: mid-gesture, or waiting to be drawn at its resolution, it is
    // shown as the gesture showed it.
    drawFace(painter, *face, !moving && (draw || atResolution));
}

qreal LayerItem::restingRatio(const QTransform &device) const
{
    const QTransform own = transform();
    if (!m_layer->animatesTransform() || own.isIdentity() || !own.isInvertible())
        return 0;
    // The item's transform applies first: taken away, the device transform is the one the layer rests under.
    return uniformScale(own.inverted() * device);
}

bool LayerItem::paintTurnedFace(QPainter &painter, const Painter &paint, CardFaceCache::Slot &slot, const QRectF &rect,
                                quint64 decorations)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxShear || !device.isInvertible())
        return false;
    const QTransform turned(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
    const QRectF covered = turned.mapRect(rect);
    if (covered.width() > 4096 || covered.height() > 4096)
        return false;
    CardFaceCache &faces = *m_faces;
    const quint64 generation = m_layer->contentGeneration();
    const Appearance appearance = currentDrawingAppearance();
    // The face's top left pixel is where the turned rectangle's top left falls, taken down to whole pixels.
    const QPointF origin(std::floor(covered.left()), std::floor(covered.top()));
    const auto same = [](const QTransform &a, const QTransform &b) {
        return qFuzzyCompare(a.m11(), b.m11()) && qFuzzyCompare(a.m22(), b.m22())
               && qFuzzyCompare(1 + a.m12(), 1 + b.m12()) && qFuzzyCompare(1 + a.m21(), 1 + b.m21());
    };
    const CardFaceCache::Face *face = faces.face(slot);
    const bool current = face && face->contentGeneration == generation && face->appearance == appearance
                         && face->rect == rect && !face->turned.isIdentity() && same(face->turned, turned)
                         && face->decorations == decorations;
    if (!current) {
        if (!faces.frameMayDrawNew() && m_standIn)
            return false;
        QElapsedTimer timer;
        timer.start();
        const QSize size(int(std::ceil(covered.right() - origin.x())) + 1,
                         int(std::ceil(covered.bottom() - origin.y())) + 1);
        CardFaceCache::Face fresh;
        fresh.rect = rect;
        fresh.ratio = 1;
        fresh.contentGeneration = generation;
        fresh.appearance = appearance;
        fresh.turned = turned;
        fresh.decorations = decorations;
        fresh.pixmap = QPixmap(size);
        fresh.pixmap.fill(Qt::transparent);
        {
            QPainter facePainter(&fresh.pixmap);
            facePainter.setRenderHint(QPainter::Antialiasing);
            facePainter.setRenderHint(QPainter::TextAntialiasing);
            facePainter.setRenderHint(QPainter::SmoothPixmapTransform);
            facePainter.setTransform(turned * QTransform::fromTranslate(-origin.x(), -origin.y()));
            paint(facePainter);
        }
        ++m_faceRenders;
        face = &faces.store(slot, std::move(fresh));
        faces.addFrameRenderTime(timer.nsecsElapsed());
    }
    // The layer's origin lands at the device transform's translation; the face goes to the whole pixel nearest to
    // where its top left falls.
    const QPoint at = (origin + QPointF(device.dx(), device.dy())).toPoint();
    painter.save();
    paintInDevicePixels(painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Under a rectangular clip the copy stays on the engine's plain path (see `drawFace`): the window's clip is a
    // region wherever islands or other exposed pieces cut the canvas, and a lifted card crosses them every frame.
    painter.setClipRect(QRect(at, face->pixmap.size()), Qt::IntersectClip);
    painter.drawPixmap(at, face->pixmap);
    painter.restore();
    return true;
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
