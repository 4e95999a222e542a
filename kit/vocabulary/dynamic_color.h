#pragma once

#include "kit/vocabulary/appearance.h"

#include <QColor>

namespace zelvo {

/// A colour with a light and a dark value that picks one whenever it is resolved, so a layer or view sets the colour
/// once and stays right when the look changes. A colour that is the same in both looks has two equal values.
class DynamicColor
{
public:
    DynamicColor() = default;
    DynamicColor(const QColor &light, const QColor &dark) : m_light(light), m_dark(dark) {}
    /// The same colour in both looks.
    static DynamicColor fixed(const QColor &color) { return DynamicColor(color, color); }

    const QColor &light() const { return m_light; }
    const QColor &dark() const { return m_dark; }

    /// The dark value for the dark look, the light value otherwise.
    const QColor &resolve(Appearance appearance) const
    {
        return appearance == Appearance::Dark ? m_dark : m_light;
    }
    /// Resolved for the application's current look.
    QColor resolved() const { return resolve(currentAppearance()); }

    friend bool operator==(const DynamicColor &, const DynamicColor &) = default;

private:
    QColor m_light;
    QColor m_dark;
};

} // namespace zelvo
