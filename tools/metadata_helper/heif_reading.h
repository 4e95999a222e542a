#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace zelvo::helper {

// HEIF pictures (HEIC photographs among them), which Qt's image readers do not decode: read through libheif when
// the helper is built with it, and never otherwise.

/// Whether this helper decodes HEIF pictures.
bool heifDecoding();
/// Whether the file starts like a HEIF picture this helper decodes.
bool isHeifPicture(const QString &path);
/// The size of the primary picture as it is shown (its rotation applied); none when the file cannot be read.
std::optional<QSize> heifPictureSize(const QString &path);
/// The primary picture as it is shown (rotation and mirroring applied), at its own size; null when it cannot be
/// decoded or would take more memory than the image readers' allocation limit.
QImage heifPicture(const QString &path);

} // namespace zelvo::helper
