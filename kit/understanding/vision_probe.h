#pragma once

#include <QByteArray>

#include <optional>

namespace zelvo {

/// The small picture the vision connection test sends.
class VisionProbe final
{
public:
    VisionProbe() = delete;

    /// A 64 × 64 JPEG (quality 70) filled with one red (0.86, 0.12, 0.12); none when encoding fails.
    static std::optional<QByteArray> redImageJPEG();
};

} // namespace zelvo
