/*
 * Turns a size in points into a bounded pixel length.
 */
#include "kit/canvas_view/thumbnail_generator.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

int ThumbnailGenerator::pixelSize(QSizeF size, double scale)
{
    const double side = std::max(size.width(), size.height()) * scale;
    if (!std::isfinite(side) || side <= 1)
        return 1;
    // Capped while still a double: casting a value beyond int's range is undefined.
    return int(std::min(std::ceil(side), double(kLargestPixelSize)));
}

} // namespace zelvo
