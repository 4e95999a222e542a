// The decoded form of the helper's thumbnail: the one part of NativeMetaExtractor that needs QtGui, so it lives here
// rather than beside the helper's other calls in kit_fileref.

#include "kit/fileref/native_metadata_extractor.h"

#include "kit/base/log.h"

#include <QImage>

namespace zelvo {

std::optional<QImage> NativeMetaExtractor::thumbnail(const QString &path, int maxPixelSize, const Options &options)
{
    const std::optional<QByteArray> png = thumbnailPNG(path, maxPixelSize, options);
    if (!png)
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(*png, "PNG")) {
        qCWarning(lcNativeMeta).noquote()
            << "[NativeMetaExtractor] thumbnail answer is no PNG for" << privateLogPath(path);
        return std::nullopt;
    }
    return image;
}

} // namespace zelvo
