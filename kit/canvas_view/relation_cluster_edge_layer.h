#pragma once

#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/relation_cluster_edge_renderer.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace zelvo {

/// All edges of one relation cluster (or of one depth bucket of it) in one layer: the static segments as an image
/// rendered off the GUI thread that covers the visible part of the cluster at the current zoom, the dynamic ones
/// (attached to cards being moved) as two vector paths redrawn at once.
class AssertedClusterEdgeLayer final : public Layer
{
public:
    using Key = AssertedClusterEdgeRenderer::Key;
    struct Viewport
    {
        QRectF rect;
        double scale = 1;
        double backingScale = 2;
    };

    explicit AssertedClusterEdgeLayer(QString groupId, AnimationDriver *driver = nullptr,
                                      AssertedClusterEdgeRenderer::Scheduler scheduler = {});
    ~AssertedClusterEdgeLayer() override;

    const QString &groupId() const { return m_groupId; }

    /// Re-resolves the two colours in the current drawing look; the next render follows them.
    void applyAppearance();
    /// Stores new static segments (a change voids the image in flight); empty ones clear the image at once.
    void setStaticSegments(const QList<AssertedEdgeSegment> &segments);
    void setDynamicSegments(const QList<AssertedEdgeSegment> &segments);
    /// Asks for a new image when what is on display no longer matches the segments, viewport and colours.
    void renderIfNeeded();
    std::optional<Viewport> viewport;

    /// Minimum and maximum of every point; a null rectangle without segments or with a non-finite bound.
    static QRectF bounds(const QList<AssertedEdgeSegment> &segments);
    /// The visible rectangle grown by a quarter on each side, clipped to the segments grown by 3, made integral.
    static QRectF renderRect(const QRectF &visible, const QRectF &segmentBounds);

    // State, for drawing and tests.
    const QList<AssertedEdgeSegment> &staticSegments() const { return m_staticSegments; }
    int dynamicSegmentCount() const { return m_dynamicSegmentCount; }
    const std::optional<Key> &renderedKey() const { return m_renderedKey; }
    const std::optional<Key> &requestedKey() const { return m_requestedKey; }
    quint64 segmentsVersion() const { return m_segmentsVersion; }
    QRectF staticBounds() const { return m_staticBounds; }
    QColor normalColor() const { return m_normalColor; }
    QColor dimmedColor() const { return m_dimmedColor; }
    const std::optional<QImage> &bitmap() const { return m_bitmap; }
    QRectF bitmapFrame() const { return m_bitmapFrame; }
    const QPainterPath &dynamicNormalPath() const { return m_dynamicNormal; }
    const QPainterPath &dynamicDimmedPath() const { return m_dynamicDimmed; }
    AssertedClusterEdgeRenderer &renderer() const { return *m_renderer; }

    void paint(QPainter &painter) const;

private:
    void deliver(const Key &key, const std::optional<QImage> &image);
    void updateExtent();

    QString m_groupId;
    std::shared_ptr<AssertedClusterEdgeRenderer> m_renderer;
    /// Deliveries hold this weakly: an image for a layer that is gone is dropped.
    std::shared_ptr<AssertedClusterEdgeLayer *> m_self;
    QList<AssertedEdgeSegment> m_staticSegments;
    int m_dynamicSegmentCount = 0;
    std::optional<Key> m_renderedKey;
    std::optional<Key> m_requestedKey;
    quint64 m_segmentsVersion = 0;
    QRectF m_staticBounds;
    QColor m_normalColor;
    QColor m_dimmedColor;
    std::optional<QImage> m_bitmap;
    QRectF m_bitmapFrame;
    /// Where the image may hold ink (canvas coordinates): short pieces of its segments, grown by the dashed pen and
    /// its smoothing. Only these are drawn; the rest of the image is transparent.
    std::vector<QRectF> m_bitmapInk;
    /// Those pieces in device pixels, for the transform they were last drawn under.
    mutable std::optional<QTransform> m_inkClipTransform;
    mutable QRegion m_inkClip;
    QPainterPath m_dynamicNormal;
    QPainterPath m_dynamicDimmed;
};

} // namespace zelvo
