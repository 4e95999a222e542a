// The lean kitctl's own `ImageAspect::aspectRatio`. kit_fileref leaves its definition to kit_imagefile, which links
// QtGui: loaded at every start, QtGui and the thirty-odd libraries under it cost more than a small command itself.
// Defined here, it keeps the linker from taking anything of kit_imagefile. A command of this executable that makes
// references (`space from-folder`) meets images only in some folders: the first image loads the image reader module
// built beside this executable, which reads the header with QtGui's readers exactly as kit_imagefile does, so a
// folder without images never loads QtGui.

#include "kit/fileref/image_ratio.h"

#include "kit/base/log.h"

#include <QDebug>

#include <climits>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace zelvo {

namespace {

using LeanImageAspectRatio = int (*)(const QString *path, double *ratio);

/// The module's reading function, loaded by the first call; null when the module cannot be loaded (said once).
LeanImageAspectRatio leanImageReader()
{
    static LeanImageAspectRatio reader = nullptr;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        char self[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string module = ZELVO_KITCTL_IMAGE_READER;
        if (length > 0) {
            const std::string path(self, std::size_t(length));
            module = path.substr(0, path.rfind('/') + 1) + module;
        }
        // Kept loaded until the process ends: readers may run on several threads at once.
        void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            reader = reinterpret_cast<LeanImageAspectRatio>(::dlsym(handle, "zelvoLeanImageAspectRatio"));
        if (!reader)
            qCCritical(lcFileRefs).noquote() << "kitctl cannot load its image reader" << QString::fromStdString(module)
                                             << "-" << QString::fromUtf8(::dlerror())
                                             << "- images get no aspect ratio";
    });
    return reader;
}

} // namespace

std::optional<double> ImageAspect::aspectRatio(const QString &path)
{
    const LeanImageAspectRatio reader = leanImageReader();
    double ratio = 0;
    if (reader && reader(&path, &ratio))
        return ratio;
    return std::nullopt;
}

} // namespace zelvo
