/*
 * Draws a rounded, filled button whose look is computed afresh at each paint. paintEvent gets text
 * and fill from colors(), lets paintShape() draw the background and focus ring, and puts the title
 * on top. Those two are static, so another button can share the look without deriving from this
 * one.
 */
#include "app/window/design_button.h"

#include "kit/vocabulary/design_tokens.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelvo {

DesignButton::Colors DesignButton::colors(Kind kind, bool enabled, Appearance appearance)
{
    namespace C = DesignTokens::Colors;
    // A disabled primary button ends up with the same colours as a disabled secondary one.
    if (kind == Kind::Primary)
        return {enabled ? C::onAccent().resolve(appearance) : C::textTertiary().resolve(appearance),
                enabled ? C::accent().resolve(appearance) : C::accentSoft().resolve(appearance)};
    return {enabled ? C::accent().resolve(appearance) : C::textTertiary().resolve(appearance),
            C::accentSoft().resolve(appearance)};
}

DesignButton::DesignButton(Kind kind, const QString &title, qreal height, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_height(height)
{
    setText(title);
    setFont(DesignTokens::Fonts::bodyEmphasis());
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

DesignButton::~DesignButton() = default;

void DesignButton::setFullWidth(bool fullWidth)
{
    m_fullWidth = fullWidth;
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

QSize DesignButton::sizeHint() const
{
    // Rounded up: a text wider by a fraction of a pixel than its rounded advance would be drawn elided.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    // The 24 matches the 12 that paintEvent takes off each side; change them together. An advance
    // of 57.2 becomes 58 and a width of 82.
    return QSize(textWidth + 24, int(std::ceil(m_height)));
}

QSize DesignButton::minimumSizeHint() const
{
    // Keeps layouts from squeezing the button until its title is elided.
    return sizeHint();
}

void DesignButton::paintShape(QPainter &painter, const QAbstractButton &button, const Colors &colors)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (button.isDown())
        painter.setOpacity(DesignTokens::Colors::actionButtonPressedAlpha);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(button.rect()), 9, 9);
    painter.fillPath(shape, colors.fill);
    if (button.hasFocus()) {
        QColor ring = DesignTokens::Colors::accent().resolved();
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 2));
        // Strokes only while the painter has no brush. The pen is centred on the edge, so the
        // ring's outer half falls outside the button.
        painter.drawPath(shape);
    }
}

void DesignButton::paintEvent(QPaintEvent *)
{
    const Colors colors = DesignButton::colors(m_kind, isEnabled(), currentAppearance());
    QPainter painter(this);
    // Must come before the title: the fill would cover it, and the pressed opacity set there dims
    // the text too.
    paintShape(painter, *this, colors);
    painter.setPen(colors.text);
    painter.setFont(font());
    const QRect textRect = rect().adjusted(12, 0, -12, 0);
    painter.drawText(textRect, Qt::AlignCenter,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace zelvo
