/*
 * Turns the two stored opacities into either a black colour for both looks or the opacity in force
 * now.
 */
#include "kit/vocabulary/shadow_style.h"

#include "kit/vocabulary/dynamic_color.h"

namespace zelvo {

DynamicColor ShadowSpec::color() const
{
    return DynamicColor(QColor::fromRgbF(0, 0, 0, opacityLight), QColor::fromRgbF(0, 0, 0, opacityDark));
}

float ShadowSpec::opacity() const
{
    return opacity(currentAppearance());
}

} // namespace zelvo
