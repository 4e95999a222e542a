#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// Another space the canvas offers for copying or moving cards to.
struct CanvasTransferDestination
{
    QString id;
    QString name;
    /// Tells apart spaces of the same name.
    std::optional<QString> detail;
    friend bool operator==(const CanvasTransferDestination &, const CanvasTransferDestination &) = default;
};

} // namespace zelvo
