#include "kit/canvas_view/device_pixels.h"

#include <QPainter>

namespace zelvo {

void paintInDevicePixels(QPainter &painter)
{
    painter.resetTransform();
    // What a reset painter still applies: the device's pixel ratio and the redirection offset. Undoing it makes
    // world coordinates device coordinates.
    const QTransform base = painter.deviceTransform();
    Q_ASSERT(base.isInvertible());
    painter.setWorldTransform(base.inverted());
}

} // namespace zelvo
