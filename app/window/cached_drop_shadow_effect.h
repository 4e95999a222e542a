#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>

namespace zelvo {

/// A drop shadow that draws what `QGraphicsDropShadowEffect` draws, pixel for pixel, and keeps the blurred shadow for
/// as long as what it shadows looks the same. A floating island repaints whenever the canvas beneath it does (a card
/// dragged or dropped under it, guides across the view), and the stock effect blurs its whole source again each time:
/// on a tall island that blur and the fill after it go to the raster engine's thread pool, and the GUI thread waits.
class CachedDropShadowEffect final : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    explicit CachedDropShadowEffect(QObject *parent = nullptr);

    /// How many times the shadow was blurred anew.
    int blurCount() const { return m_blurs; }

protected:
    void draw(QPainter *painter) override;

private:
    /// The shadow of `source`, at the effect's offset, radius and colour: the kept one when it was drawn from the
    /// same pixels and values.
    const QImage &shadowOf(const QPixmap &source);

    QImage m_source;
    QImage m_shadow;
    QPointF m_offset;
    qreal m_radius = -1;
    QColor m_color;
    int m_blurs = 0;
};

} // namespace zelvo
