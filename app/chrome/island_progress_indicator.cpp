/*
 * Paints a faint ring with a brighter arc running clockwise over it. An endless animation writes
 * the angle and asks for a repaint at each step, and the show and hide events start and stop it.
 */
#include "app/chrome/island_progress_indicator.h"

#include "kit/vocabulary/design_tokens.h"

#include <QPainter>
#include <QVariantAnimation>

namespace zelvo {

IslandProgressIndicator::IslandProgressIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TranslucentBackground);
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    // 360 degrees looks the same as 0, so the loop restarts without a visible jump.
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

IslandProgressIndicator::~IslandProgressIndicator() = default;

bool IslandProgressIndicator::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void IslandProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void IslandProgressIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void IslandProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The small control size: a ring of 14 in the middle of the frame.
    const QRectF ring(7, 7, 14, 14);
    QColor track = DesignTokens::Colors::textSecondary().resolved();
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(DesignTokens::Colors::textSecondary().resolved(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, hence the
    // minus sign. At an angle of 90 the arc starts at -1440, six o'clock, and spans 100 degrees.
    painter.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

} // namespace zelvo
