#include "kit/canvas_view/relation_cluster_edge_layer.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/vocabulary/design_tokens.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <cmath>
#include <limits>

namespace zelvo {

namespace C = DesignTokens::Colors;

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
    if (image)
        m_bitmapFrame = key.rect;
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
        // Stretched to its rectangle with linear filtering when the budget made it smaller.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_bitmapFrame, *m_bitmap);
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
