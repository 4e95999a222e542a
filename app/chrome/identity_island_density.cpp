/*
 * Works out how wide the identity capsule may be and whether its card count fits, using fixed
 * measures plus the font's width of the count text.
 */
#include "app/chrome/identity_island_density.h"

#include <QFontMetricsF>

#include <cmath>

namespace zelvo::IdentityIslandLayout {

qreal effectiveWidth(std::optional<qreal> availableWidth)
{
    // Without the NaN test std::min would hand NaN on, as every comparison with it is false.
    if (!availableWidth || std::isnan(*availableWidth))
        return maxWidth;
    return std::min(*availableWidth, maxWidth);
}

IdentityIslandDensity density(const IdentityIslandFixedWidths &widths, qreal width)
{
    return widths.full + nameAllowance <= width ? IdentityIslandDensity::full : IdentityIslandDensity::noCount;
}

IdentityIslandFixedWidths measure(const std::optional<QString> &countText, const QFont &countFont)
{
    // Padding, then spacer, mark, the empty name, switcher, separator and button with a spacing between each.
    const qreal common = 2 * horizontalPadding + leadingSpacer + markSize + 0 + switcherWidth + separatorWidth
                         + settingsButtonSize + 5 * spacing;
    IdentityIslandFixedWidths widths;
    widths.noCount = common;
    widths.full = common;
    // The fixed parts make 186.5; a count 30.2 wide adds 31 + 8, so full is 225.5.
    if (countText)
        widths.full += std::ceil(QFontMetricsF(countFont).horizontalAdvance(*countText)) + spacing;
    return widths;
}

} // namespace zelvo::IdentityIslandLayout
