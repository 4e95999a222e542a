// The lean kitctl's own `ImageAspect::aspectRatio`. kit_fileref leaves its definition to kit_imagefile, which links
// QtGui: loaded at every start, QtGui and the thirty-odd libraries under it cost more than a small command itself.
// Defined here, it keeps the linker from taking anything of kit_imagefile. A command of this executable that makes
// references (`space from-folder`) meets images only in some folders: the first image loads the image module built
// beside this executable, which reads the header with QtGui's readers exactly as kit_imagefile does, so a folder
// without images never loads QtGui.

#include "kit/fileref/image_ratio.h"

#include "tools/kitctl/lean_image_module.h"

#include <QString>

namespace zelvo {

namespace {

using LeanImageAspectRatio = int (*)(const QString *path, double *ratio);

} // namespace

std::optional<double> ImageAspect::aspectRatio(const QString &path)
{
    static const auto reader = reinterpret_cast<LeanImageAspectRatio>(
        kitctl::leanImageModuleFunction("zelvoLeanImageAspectRatio"));
    double ratio = 0;
    if (reader && reader(&path, &ratio))
        return ratio;
    return std::nullopt;
}

} // namespace zelvo
