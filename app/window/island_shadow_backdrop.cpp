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
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF island = QRectF(islandRect());
    // Never under the island: its material is translucent and would darken.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    painter.setClipPath(outside.subtracted(ViewStyle::islandPath(island, m_style.shape)));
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
        painter.drawPath(ViewStyle::islandPath(grown, m_style.shape));
    }
}

} // namespace zelvo
