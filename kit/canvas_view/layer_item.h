#pragma once

#include <QGraphicsObject>
#include <QPixmap>

#include <functional>

namespace zelvo {

class Layer;

/// Shows one layer in a scene: it takes the layer's presentation place, size, opacity, transform, z and
/// visibility on every change the layer reports, and paints through the given painter. With a cached face the
/// painting goes into a pixmap at device pixel ratio 2 that is redrawn only when the layer's content changes.
class LayerItem final : public QGraphicsObject
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &)>;

    /// `margin` is how far the painting may reach beyond the bounds (shadows, ports, handles).
    LayerItem(Layer *layer, Painter painter, qreal margin, bool cachesFace, QGraphicsItem *parent = nullptr);
    ~LayerItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    /// Pushes the layer's presentation into the item.
    void sync();
    Layer *layer() const { return m_layer; }
    /// How many times the face was redrawn into its cache.
    int faceRenderCount() const { return m_faceRenders; }

private:
    Layer *m_layer;
    Painter m_painter;
    qreal m_margin;
    bool m_cachesFace;
    QRectF m_bounds;
    QPixmap m_face;
    quint64 m_faceGeneration = ~quint64(0);
    int m_faceRenders = 0;
};

} // namespace zelvo
