// The image reader of the lean kitctl, a module of its own that it loads only when a command meets an image (see
// lean_image_ratio.cpp): QtGui and the libraries under it come with this module, not with kitctl.

#include "kit/imagefile/image_header_ratio.h"

#include <QDebug>

#include <exception>

/// Writes the aspect ratio of the image at `path` into `ratio` and returns 1, or returns 0 when it has none.
extern "C" __attribute__((visibility("default"))) int zelvoLeanImageAspectRatio(const QString *path, double *ratio)
{
    try {
        const std::optional<double> aspect = zelvo::imagefile::imageHeaderAspectRatio(*path);
        if (!aspect)
            return 0;
        *ratio = *aspect;
        return 1;
    } catch (const std::exception &error) {
        qWarning().noquote() << "[ImageAspect] no aspect ratio for" << *path << "-" << error.what();
    } catch (...) {
        qWarning().noquote() << "[ImageAspect] no aspect ratio for" << *path << "- an unknown exception";
    }
    return 0;
}
