#pragma once

#include "kit/vocabulary/appearance.h"

#include <QtGlobal>

namespace zelvo {

class DynamicColor;

/// One elevation level: a black shadow below the element whose opacity depends on the look. The opacities are
/// 32-bit values, as the shadow colour is built from them.
struct ShadowSpec
{
    qreal y = 0;    ///< vertical offset in device-independent pixels
    qreal blur = 0; ///< blur radius
    float opacityLight = 0;
    float opacityDark = 0;

    /// Black at `opacityLight` in the light look and at `opacityDark` in the dark look. A new object on every call.
    DynamicColor color() const;
    /// `opacityDark` for the dark look, `opacityLight` otherwise.
    float opacity(Appearance appearance) const
    {
        return appearance == Appearance::Dark ? opacityDark : opacityLight;
    }
    /// For the application's current look.
    float opacity() const;

    friend bool operator==(const ShadowSpec &, const ShadowSpec &) = default;
};

} // namespace zelvo
