#include "app/window/island_shadow_backdrop.h"

#include "kit/vocabulary/appearance.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelvo {

IslandShadowBackdrop::IslandShadowBackdrop(QWidget *island, ViewStyle::Island style)
    : QWidget(island ? island->parentWidget() : nullptr), m_island(island), m_style(style)
{
    Q_ASSERT(island && island->parentWidget());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    island->installEventFilter(this);
    follow();
}

int IslandShadowBackdrop::reach() const
{
    const ViewStyle::Shadow shadow = ViewStyle::islandShadow(m_style, appearanceForPalette(palette()));
    return int(std::ceil(shadow.blurRadius + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()))));
}

QRect IslandShadowBackdrop::islandRect() const
{
    const int margin = reach();
    return rect().adjusted(margin, margin, -margin, -margin);
}

bool IslandShadowBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_island) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IslandShadowBackdrop::follow()
{
    if (!m_island || m_island->isHidden() || !m_style.castsShadow) {
        hide();
        return;
    }
    const int margin = reach();
    setGeometry(m_island->geometry().adjusted(-margin, -margin, margin, margin));
    show();
    stackUnder(m_island);
}

void IslandShadowBackdrop::paintEvent(QPaintEvent *)
{
    const Appearance appearance = appearanceForPalette(palette());
    const ViewStyle::Shadow shadow = ViewStyle::islandShadow(m_style, appearance);
    if (shadow.color.alpha() == 0)
        return;
    QPainter painter(this);
    // A change inside a translucent island (rows made, a hover) has this drawn again under it on every frame, and
    // the rings of the blur cost far more than a copy: drawn once for each size and look, and kept. A large island's
    // shadow is drawn each time instead, its copy would hold megabytes.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (qint64(pixels.width()) * pixels.height() > keptShadowPixels) {
        m_shadow = QImage();
        paintShadow(painter, QRectF(rect()), QRectF(islandRect()), m_style.shape, shadow);
        return;
    }
    if (m_shadow.isNull() || m_shadowSize != size() || m_shadowRatio != ratio || !(m_shadowLook == shadow)) {
        m_shadow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_shadow.setDevicePixelRatio(ratio);
        m_shadow.fill(Qt::transparent);
        QPainter rings(&m_shadow);
        paintShadow(rings, QRectF(rect()), QRectF(islandRect()), m_style.shape, shadow);
        m_shadowSize = size();
        m_shadowRatio = ratio;
        m_shadowLook = shadow;
    }
    painter.drawImage(QPointF(0, 0), m_shadow);
}

void IslandShadowBackdrop::paintShadow(QPainter &painter, const QRectF &bounds, const QRectF &island,
                                       ViewStyle::IslandShape shape, const ViewStyle::Shadow &shadow)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Never under the island: its material is translucent and would darken.
    QPainterPath outside;
    outside.addRect(bounds);
    painter.setClipPath(outside.subtracted(ViewStyle::islandPath(island, shape)));
    painter.setPen(Qt::NoPen);
    // A blur as rings that fade outwards: each ring adds a share of the colour, so the edge is darkest at the island
    // and gone at the blur's reach.
    const int steps = std::max(1, int(std::ceil(shadow.blurRadius / 2)));
    QColor ring = shadow.color;
    ring.setAlphaF(shadow.color.alphaF() / steps);
    painter.setBrush(ring);
    for (int step = 0; step < steps; ++step) {
        const qreal spread = shadow.blurRadius * (step + 1) / steps;
        const QRectF grown = island.translated(shadow.offset).adjusted(-spread, -spread, spread, spread);
        painter.drawPath(ViewStyle::islandPath(grown, shape));
    }
    painter.restore();
}

} // namespace zelvo
