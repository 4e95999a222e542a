/*
 * Paints a plain red picture in memory and encodes it through a QBuffer, checking each step so
 * that a failure gives none, not empty bytes.
 */
#include "kit/understanding/vision_probe.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace zelvo {

std::optional<QByteArray> VisionProbe::redImageJPEG()
{
    QImage image(64, 64, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    image.fill(QColor::fromRgbF(0.86f, 0.12f, 0.12f));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 70) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace zelvo
