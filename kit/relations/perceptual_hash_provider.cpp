// The perceptual hash of a file: its picture comes from the metadata helper as PNG bytes, so this part needs no QtGui;
// the picture's decoding and hashing are kit_relations_picture's.

#include "kit/relations/perceptual_hash_provider.h"

#include "kit/base/log.h"
#include "kit/fileref/native_metadata_extractor.h"

#include <QByteArray>

namespace zelvo {

std::optional<PerceptualHash> PerceptualHashProvider::hash(const QString &path, FileType type,
                                                          std::chrono::milliseconds timeLimit)
{
    if (type != FileType::Image && type != FileType::Doc)
        return std::nullopt;
    NativeMetaExtractor::Options options;
    options.timeLimit = timeLimit;
    const std::optional<QByteArray> png = NativeMetaExtractor::thumbnailPNG(path, kPictureSize, options);
    if (!png)
        return std::nullopt;
    const std::optional<PerceptualHash> hashed = hashOfPNG(*png);
    if (!hashed)
        qCWarning(lcNativeMeta).noquote()
            << "[PerceptualHash] the thumbnail answer is no picture for" << privateLogPath(path);
    return hashed;
}

} // namespace zelvo
