// QtGui's image readers give the aspect ratio from the file's header alone; kit_fileref declares it (see
// kit/fileref/CMakeLists.txt for why it is defined here).

#include "kit/fileref/image_ratio.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

namespace zelvo {

std::optional<double> ImageAspect::aspectRatio(const QString &path)
{
    try {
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
    } catch (...) {
        logCaughtException(lcFileRefs(), "ImageAspect", QStringLiteral("no aspect ratio for %1").arg(path));
        return std::nullopt;
    }
}

} // namespace zelvo
