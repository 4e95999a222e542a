/*
 * Derives an island control's colours, frame size and background from its active, hovering and
 * disabled flags. The surface is a plain value, so a control can build a fresh one whenever it
 * measures or paints. Hover runs the other way: followHover updates the control's own flag, which
 * the next surface then carries.
 */
#include "app/chrome/island_control_surface.h"

#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zelvo {

QColor IslandControlSurface::foreground(Appearance appearance) const
{
    namespace Colors = DesignTokens::Colors;
    if (disabled) {
        QColor faded = Colors::textTertiary().resolve(appearance);
        // Scales the token's own alpha instead of replacing it: 0.5 would become 0.2.
        faded.setAlphaF(faded.alphaF() * disabledOpacity);
        return faded;
    }
    return (active ? Colors::accent() : Colors::textSecondary()).resolve(appearance);
}

std::optional<QColor> IslandControlSurface::fill(Appearance appearance) const
{
    namespace Colors = DesignTokens::Colors;
    if (active)
        return Colors::stateFill().resolve(appearance);
    if (hovering && !disabled)
        return Colors::regionFill().resolve(appearance);
    return std::nullopt;
}

QSizeF IslandControlSurface::frameSize(const QSizeF &content) const
{
    // The minimum applies after the padding: content 32 wide with padding 4 gives 40, content 14
    // without padding gives 28.
    return {std::max(minimumSide, content.width() + 2 * horizontalPadding), std::max(minimumSide, content.height())};
}

void IslandControlSurface::paintBackground(QPainter &painter, const QRectF &frame, Appearance appearance) const
{
    const std::optional<QColor> color = fill(appearance);
    if (!color)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(path, *color);
    painter.restore();
}

bool IslandControlSurface::followHover(const QEvent &event, bool &hovering)
{
    bool now = hovering;
    switch (event.type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        now = true;
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        now = false;
        break;
    default:
        break;
    }
    // Enter and HoverEnter can both arrive for one crossing; only the first changes the flag and
    // asks for a repaint.
    if (now == hovering)
        return false;
    hovering = now;
    return true;
}

} // namespace zelvo
