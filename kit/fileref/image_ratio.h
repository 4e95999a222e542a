#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// The displayed aspect ratio of an image file.
class ImageAspect final
{
public:
    ImageAspect() = delete;

    /// Width ÷ height of the first image in the file, or height ÷ width when its orientation turns it a quarter
    /// (EXIF orientations 5 to 8). Nothing when the file is no readable image or a size is missing or not positive.
    /// Reads only the header. Never throws. Defined in kit_imagefile (QtGui's image readers), which every target
    /// linking kit_fileref links.
    static std::optional<double> aspectRatio(const QString &path);
};

} // namespace zelvo
