/*
 * Draws a small icon button by hand: a line symbol in the middle and, under the pointer, a rounded
 * fill behind it. Enter and leave events flip one hover flag and ask for a repaint; painting then
 * picks its colours from that flag, the enabled state and the palette's appearance. The symbol
 * drawing is static and keeps no state, so it also works with a painter that belongs to no button.
 */
#include "app/chrome/chrome_symbol_button.h"

#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"

#include <QPainter>
#include <QtMath>

namespace zelvo {

ChromeSymbolButton::ChromeSymbolButton(Symbol symbol, qreal side, qreal cornerRadius, qreal symbolSize,
                                       QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_side(side), m_cornerRadius(cornerRadius), m_symbolSize(symbolSize)
{
    Q_ASSERT(side > 0 && symbolSize > 0);
    // A click must not take the keyboard focus from a text field that is being edited.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(sizeHint());
}

QSize ChromeSymbolButton::sizeHint() const
{
    // Rounded up so that a fractional side is not cut: 27.5 gives 28 by 28.
    const int side = qCeil(m_side);
    return {side, side};
}

void ChromeSymbolButton::paintSymbol(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color)
{
    // The caller gets its own pen and render hints back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const qreal r = std::min(box.width(), box.height()) / 2;
    // A box of 20 gives r = 10 and a pen 1.6 wide; for boxes under 15 the minimum of 1.2 takes
    // over, so small symbols keep a visible line.
    QPen pen(color, std::max(1.2, r * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
    case Symbol::plus:
        painter.setPen(pen);
        painter.drawLine(QPointF(c.x() - r * 0.8, c.y()), QPointF(c.x() + r * 0.8, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - r * 0.8), QPointF(c.x(), c.y() + r * 0.8));
        break;
    case Symbol::chevronDown:
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF({QPointF(c.x() - r * 0.5, c.y() - r * 0.25), QPointF(c.x(), c.y() + r * 0.25),
                                        QPointF(c.x() + r * 0.5, c.y() - r * 0.25)}));
        break;
    }
    painter.restore();
}

void ChromeSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceForPalette(palette());
    // The fill covers the button; the symbol stands in its middle (the switcher is taller than wide).
    const QRectF square(rect());
    // A disabled button gets no fill, even while m_hovering is set.
    if (m_hovering && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignTokens::Colors::regionFill().resolve(appearance));
        painter.drawRoundedRect(square, m_cornerRadius, m_cornerRadius);
    }
    const QColor color = isEnabled() ? DesignTokens::Colors::textSecondary().resolve(appearance)
                                     : DesignTokens::Colors::textTertiary().resolve(appearance);
    const QRectF box(square.center().x() - m_symbolSize / 2, square.center().y() - m_symbolSize / 2, m_symbolSize,
                     m_symbolSize);
    paintSymbol(painter, m_symbol, box, color);
}

void ChromeSymbolButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void ChromeSymbolButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

} // namespace zelvo
