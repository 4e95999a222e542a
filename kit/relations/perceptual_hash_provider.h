#pragma once

#include "kit/database/file_type.h"
#include "kit/relations/perceptual_hash.h"

#include <QString>

#include <chrono>
#include <optional>

class QByteArray;
class QImage;

namespace zelvo {

/// Makes the perceptual hash of a file from a picture of it: the picture of an image file, or the first page of a
/// PDF document. The pictures are decoded in the metadata helper process under a time limit, so a malformed file
/// can hang or crash only the helper. Blocks while the helper works: call it from a worker thread.
class PerceptualHashProvider final
{
public:
    PerceptualHashProvider() = delete;

    /// The largest side of the picture the hash is made from.
    static constexpr int kPictureSize = 512;
    /// How long one picture may take before the file is treated as having none.
    static constexpr std::chrono::milliseconds kPictureTimeLimit{10000};

    /// The hash of the file's picture: images and documents only; nothing for every other type, for a file that
    /// has no picture, and when the helper fails or runs out of time (`timeLimit`).
    static std::optional<PerceptualHash> hash(const QString &path, FileType type,
                                              std::chrono::milliseconds timeLimit = kPictureTimeLimit);

    /// The hash of a picture: drawn onto white at 32 × 32 grey (squeezed, not letterboxed), the 8 × 8 lowest DCT
    /// coefficients compared with their median. Nothing for a null picture.
    static std::optional<PerceptualHash> hash(const QImage &picture);

    /// `hash` of the picture a PNG file's bytes hold; nothing when they hold none. Defined, with the `QImage` form,
    /// in kit_relations_picture (QtGui), which every target linking this library links; the lean kitctl defines it
    /// itself.
    static std::optional<PerceptualHash> hashOfPNG(const QByteArray &png);
};

} // namespace zelvo
