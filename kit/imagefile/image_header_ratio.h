#pragma once

// The one reading of an image's aspect ratio from its header, shared by kit_imagefile and the image reader that the
// lean kitctl loads when it meets an image, so that both record the same ratio for the same file.

#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <optional>

namespace zelvo::imagefile {

/// See `ImageAspect::aspectRatio`; may throw what QtGui's readers throw.
inline std::optional<double> imageHeaderAspectRatio(const QString &path)
{
    QImageReader reader(path);
    // The raw pixel size: the orientation is applied below, the way the file's properties describe it.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    const double width = size.width();
    const double height = size.height();
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        return height / width;
    return width / height;
}

} // namespace zelvo::imagefile
