// QtGui's image readers give the aspect ratio from the file's header alone; kit_fileref declares it (see
// kit/fileref/CMakeLists.txt for why it is defined here).

#include "kit/fileref/image_ratio.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/imagefile/image_header_ratio.h"

namespace zelvo {

std::optional<double> ImageAspect::aspectRatio(const QString &path)
{
    try {
        return imagefile::imageHeaderAspectRatio(path);
    } catch (...) {
        logCaughtException(lcFileRefs(), "ImageAspect", QStringLiteral("no aspect ratio for %1").arg(path));
        return std::nullopt;
    }
}

} // namespace zelvo
