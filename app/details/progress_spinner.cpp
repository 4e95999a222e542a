/*
 * Draws a ring of twelve strokes whose brightness travels round: a timer that runs between the
 * show and hide events advances a step counter, and each tick asks for a repaint that derives the
 * opacity of every stroke from that counter.
 */
#include "app/details/progress_spinner.h"

#include "kit/vocabulary/design_tokens.h"

#include <QPainter>

#include <algorithm>

namespace zelvo {

InspectorSpinner::InspectorSpinner(const QString &objectName, QWidget *parent, Size size)
    : QWidget(parent), m_size(size)
{
    setObjectName(objectName);
    setFixedSize(size == Size::Small ? QSize(14, 14) : QSize(10, 10));
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void InspectorSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void InspectorSpinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void InspectorSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double inner = m_size == Size::Small ? 3.5 : 2.5;
    const double outer = m_size == Size::Small ? 6 : 4.5;
    QColor color = DesignTokens::Colors::textSecondary().resolved();
    for (int i = 0; i < 12; ++i) {
        // The stroke of this step is the brightest; the ones behind it fade out.
        const int age = (m_step - i + 12) % 12;
        // Age 0 is fully opaque and age 6 half so; age 11 would fall to about 0.08, so the floor
        // lifts it to 0.15.
        color.setAlphaF(std::max(0.15, 1.0 - age / 12.0));
        painter.setPen(QPen(color, m_size == Size::Small ? 1.5 : 1.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        // The turns add up: twelve times 30 degrees closes the circle.
        painter.rotate(30);
    }
}

} // namespace zelvo
