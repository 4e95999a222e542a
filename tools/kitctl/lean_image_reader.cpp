// The image reader of the lean kitctl, a module of its own that it loads only when a command meets an image (see
// lean_image_ratio.cpp): QtGui and the libraries under it come with this module, not with kitctl.

#include "kit/imagefile/image_header_ratio.h"
#include "kit/relations/perceptual_hash_provider.h"

#include <QByteArray>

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

/// Writes the perceptual hash of the picture the PNG bytes `png` hold into `bits` and returns 1, or returns 0 when they
/// hold none: `PerceptualHashProvider::hashOfPNG`, compiled into this module from kit_relations_picture.
extern "C" __attribute__((visibility("default"))) int zelvoLeanPictureHash(const QByteArray *png, quint64 *bits)
{
    try {
        const std::optional<zelvo::PerceptualHash> hash = zelvo::PerceptualHashProvider::hashOfPNG(*png);
        if (!hash)
            return 0;
        *bits = hash->rawValue;
        return 1;
    } catch (const std::exception &error) {
        qWarning().noquote() << "[PerceptualHash] no hash of a picture -" << error.what();
    } catch (...) {
        qWarning().noquote() << "[PerceptualHash] no hash of a picture - an unknown exception";
    }
    return 0;
}
