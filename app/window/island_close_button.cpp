/*
 * Draws a fixed-size close button by hand and matches its clickable area to its shape. Colours are
 * resolved on each paint, so a repaint is enough to pick up a new appearance.
 */
#include "app/window/island_close_button.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvo {

IslandCloseButton::IslandCloseButton(Shape shape, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_shape(shape)
{
    setFixedSize(22, 22);
    // Tab can reach the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    if (!help.isEmpty())
        setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
}

IslandCloseButton::~IslandCloseButton() = default;

void IslandCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so the background and the glyph fade together.
    if (isDown())
        painter.setOpacity(DesignTokens::Colors::actionButtonPressedAlpha);
    QPainterPath shape;
    if (m_shape == Shape::Circle)
        shape.addEllipse(QRectF(rect()));
    else
        shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, DesignTokens::Colors::regionFill().resolved());
    // The glyph at the caption size: 11 points.
    const qreal glyph = 9;
    const QImage image = SymbolIcons::render(QStringLiteral("xmark"), glyph,
                                             DesignTokens::Colors::textTertiary().resolved(), devicePixelRatioF());
    painter.drawImage(QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), image);
}

bool IslandCloseButton::hitButton(const QPoint &position) const
{
    // The whole square counts, including the corner pixels outside the drawn rounding.
    if (m_shape == Shape::RoundedSquare)
        return rect().contains(position);
    const QPointF centre = QRectF(rect()).center();
    // Half a pixel is added to measure from the pixel's middle. With the centre at (11, 11), pixel
    // (11, 0) gives 0.25 + 110.25 = 110.5, within 121; corner (0, 0) gives 220.5 and misses.
    const QPointF delta = QPointF(position) + QPointF(0.5, 0.5) - centre;
    return delta.x() * delta.x() + delta.y() * delta.y() <= 11.0 * 11.0;
}

} // namespace zelvo
