// The lean kitctl's own `ImageAspect::aspectRatio`. kit_fileref leaves its definition to kit_imagefile, which links
// QtGui: loaded at every start, QtGui and the thirty-odd libraries under it cost more than a small plan command
// itself. Defined here, it keeps the linker from taking anything of kit_imagefile. The commands of this executable
// (the plan commands and `version`) never make or refresh a reference, the only work that asks for an aspect ratio;
// the commands that do are handed over to kitctl-full, which reads images as the application does.

#include "kit/fileref/image_ratio.h"

#include "kit/base/log.h"

#include <QDebug>

namespace zelvo {

std::optional<double> ImageAspect::aspectRatio(const QString &path)
{
    qCCritical(lcFileRefs).noquote() << "kitctl reads no images, yet a plan command asked for the aspect ratio of"
                                     << privateLogPath(path) << "- this work belongs to kitctl-full";
    Q_ASSERT_X(false, "ImageAspect::aspectRatio", "the lean kitctl makes or refreshes no reference");
    return std::nullopt;
}

} // namespace zelvo
