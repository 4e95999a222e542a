#pragma once

#include <QTransform>

class QPainter;

namespace zelvo {

/// Sets the painter's world transform so that its coordinates are the device's pixels: what `deviceTransform()`
/// maps to. A widget painted into its window's backing store is drawn there at its offset in the window (the
/// painter's redirection, below the world transform), so neither a world reset nor a plain 1/ratio scale gives
/// device pixels.
void paintInDevicePixels(QPainter &painter);

} // namespace zelvo
