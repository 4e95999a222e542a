#include "kit/canvas_view/relation_cluster_edge_layer.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/cubic_halving.h"
#include "kit/canvas_view/device_pixels.h"
#include "kit/vocabulary/design_tokens.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo {

namespace C = DesignTokens::Colors;

namespace {

/// How large a span of a segment is kept at most, in pixels of the image: a line across the view is held by boxes
/// of about this size along it.
constexpr qreal clusterInkSpanPixels = 160;
/// How far ink reaches beyond a span's points, in canvas points and in pixels of the image: half the pen and its
/// round cap, and the smoothing of its edge in the image.
constexpr qreal clusterInkReachPoints = 3;
constexpr qreal clusterInkReachPixels = 2;

/// The spans of the segments within `rect` that may hold ink in an image of it at `scale` pixels a point.
std::vector<QRectF> clusterInkSpans(const QList<AssertedEdgeSegment> &segments, const QRectF &rect, double scale)
{
    std::vector<QRectF> spans;
    const qreal reach = clusterInkReachPoints + clusterInkReachPixels / std::max(scale, 1e-6);
    const QRectF area = rect.adjusted(-reach, -reach, reach, reach);
    const qreal largest = clusterInkSpanPixels / std::max(scale, 1e-6);
    for (const AssertedEdgeSegment &segment : segments) {
        forEachCubicSpanWithin({segment.p0, segment.c1, segment.c2, segment.p3}, area, largest, 16,
                               [&spans, reach](const CubicPoints &span) {
                                   spans.push_back(cubicControlBounds(span).adjusted(-reach, -reach, reach, reach));
                               });
    }
    return spans;
}

/// The union of the spans on the device, each grown by the two pixels a filtered copy of the image reaches; joined
/// pairwise, so that many spans cost little more than a few.
QRegion clusterInkRegion(const std::vector<QRectF> &spans, const QTransform &device)
{
    std::vector<QRegion> parts;
    parts.reserve(spans.size());
    for (const QRectF &span : spans)
        parts.emplace_back(device.mapRect(span).toAlignedRect().adjusted(-2, -2, 2, 2));
    while (parts.size() > 1) {
        std::vector<QRegion> joined;
        joined.reserve((parts.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
            joined.push_back(parts[i].united(parts[i + 1]));
        if (parts.size() % 2 == 1)
            joined.push_back(parts.back());
        parts = std::move(joined);
    }
    return parts.empty() ? QRegion() : parts.front();
}

} // namespace

AssertedClusterEdgeLayer::AssertedClusterEdgeLayer(QString groupId, AnimationDriver *driver,
                                                   AssertedClusterEdgeRenderer::Scheduler scheduler)
    : Layer(driver),
      m_groupId(std::move(groupId)),
      m_renderer(AssertedClusterEdgeRenderer::create(std::move(scheduler))),
      m_self(std::make_shared<AssertedClusterEdgeLayer *>(this))
{
    applyAppearance();
}

AssertedClusterEdgeLayer::~AssertedClusterEdgeLayer() = default;

void AssertedClusterEdgeLayer::applyAppearance()
{
    m_normalColor = resolvedForDrawing(C::textSecondary());
    m_dimmedColor = resolvedForDrawing(C::statusMissing());
    m_dimmedColor.setAlphaF(0.5);
    markContentChanged();
}

QRectF AssertedClusterEdgeLayer::bounds(const QList<AssertedEdgeSegment> &segments)
{
    if (segments.isEmpty())
        return QRectF();
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const AssertedEdgeSegment &segment : segments) {
        for (const QPointF &p : {segment.p0, segment.c1, segment.c2, segment.p3}) {
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
    }
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return QRectF();
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QRectF AssertedClusterEdgeLayer::renderRect(const QRectF &visible, const QRectF &segmentBounds)
{
    if (segmentBounds.isNull() && segmentBounds.topLeft().isNull())
        return QRectF();
    const QRectF grown = visible.adjusted(-visible.width() / 4, -visible.height() / 4, visible.width() / 4,
                                          visible.height() / 4);
    const QRectF clipped = grown.intersected(segmentBounds.adjusted(-3, -3, 3, 3));
    if (!(clipped.width() > 0) || !(clipped.height() > 0))
        return QRectF();
    // Integral outward, like CGRectIntegral.
    const double left = std::floor(clipped.left());
    const double top = std::floor(clipped.top());
    return QRectF(left, top, std::ceil(clipped.right()) - left, std::ceil(clipped.bottom()) - top);
}

void AssertedClusterEdgeLayer::setStaticSegments(const QList<AssertedEdgeSegment> &segments)
{
    if (segments == m_staticSegments)
        return;
    m_staticSegments = segments;
    m_staticBounds = bounds(segments);
    ++m_segmentsVersion;
    m_requestedKey.reset();
    if (segments.isEmpty()) {
        m_bitmap.reset();
        m_bitmapInk.clear();
        m_renderedKey.reset();
    }
    updateExtent();
}

void AssertedClusterEdgeLayer::setDynamicSegments(const QList<AssertedEdgeSegment> &segments)
{
    m_dynamicSegmentCount = int(segments.size());
    m_dynamicNormal = QPainterPath();
    m_dynamicDimmed = QPainterPath();
    for (const AssertedEdgeSegment &segment : segments) {
        QPainterPath &path = segment.dimmed ? m_dynamicDimmed : m_dynamicNormal;
        path.moveTo(segment.p0);
        path.cubicTo(segment.c1, segment.c2, segment.p3);
    }
    updateExtent();
}

void AssertedClusterEdgeLayer::renderIfNeeded()
{
    if (!viewport || m_staticSegments.isEmpty())
        return;
    const QRectF rect = renderRect(viewport->rect, m_staticBounds);
    const Key key{m_segmentsVersion, rect, viewport->scale, viewport->backingScale, m_normalColor, m_dimmedColor};
    if (key == m_renderedKey) {
        m_requestedKey = key; // anything still in flight for another key is dropped on arrival
        return;
    }
    if (key == m_requestedKey)
        return;
    m_requestedKey = key;
    if (rect.isEmpty()) {
        // The cluster lies outside the grown visible area.
        m_bitmap.reset();
        m_bitmapInk.clear();
        m_renderedKey = key;
        updateExtent();
        return;
    }
    const std::weak_ptr<AssertedClusterEdgeLayer *> weak = m_self;
    m_renderer->submit(key, m_staticSegments, [weak](const Key &delivered, const std::optional<QImage> &image) {
        if (const auto self = weak.lock())
            (*self)->deliver(delivered, image);
    });
}

void AssertedClusterEdgeLayer::deliver(const Key &key, const std::optional<QImage> &image)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (m_requestedKey != key)
        return;
    m_bitmap = image;
    m_bitmapInk.clear();
    m_inkClipTransform.reset();
    if (image) {
        m_bitmapFrame = key.rect;
        // The segments are the ones the image shows: a newer set would have asked for another key.
        m_bitmapInk = clusterInkSpans(m_staticSegments, key.rect, double(image->width()) / key.rect.width());
    }
    m_renderedKey = key;
    updateExtent();
}

void AssertedClusterEdgeLayer::updateExtent()
{
    QRectF extent = m_bitmap ? m_bitmapFrame : QRectF();
    if (!m_dynamicNormal.isEmpty())
        extent |= m_dynamicNormal.controlPointRect();
    if (!m_dynamicDimmed.isEmpty())
        extent |= m_dynamicDimmed.controlPointRect();
    setFrame(extent.adjusted(-2, -2, 2, 2));
    markContentChanged();
}

void AssertedClusterEdgeLayer::paint(QPainter &painter) const
{
    painter.save();
    painter.translate(-position());
    if (m_bitmap) {
        // Stretched to its rectangle with linear filtering when the budget made it smaller. Most of it is
        // transparent: it is drawn only where its segments run, grown by the reach of their ink and of the filtering,
        // so nothing it holds is left out (the engine's clipped path may round a filtered pixel a level apart).
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QTransform device = painter.deviceTransform();
        if (!m_bitmapInk.empty() && device.type() <= QTransform::TxScale) {
            if (m_inkClipTransform != device) {
                m_inkClip = clusterInkRegion(m_bitmapInk, device);
                m_inkClipTransform = device;
            }
            const QTransform world = painter.worldTransform();
            paintInDevicePixels(painter);
            painter.setClipRegion(m_inkClip, Qt::IntersectClip);
            painter.setWorldTransform(world);
        }
        painter.drawImage(m_bitmapFrame, *m_bitmap);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &[path, colour] : {std::pair{&m_dynamicNormal, m_normalColor}, {&m_dynamicDimmed, m_dimmedColor}}) {
        if (path->isEmpty())
            continue;
        QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap);
        pen.setDashPattern({2.5 / 1.5, 3 / 1.5});
        painter.strokePath(*path, pen);
    }
    painter.restore();
}

} // namespace zelvo
