#pragma once

#include <array>

namespace zelvo {

/// The user's last explicit choice about the panel. The panel controller starts at `Automatic` and returns to it when
/// items are added or an automatic reveal begins.
enum class ShelfManualVisibility {
    /// Visibility follows the shelf's content, transient hints and automatic reveal.
    Automatic,
    /// The user asked to show the panel.
    Shown,
    /// The user hid the panel.
    Hidden,
};

inline constexpr std::array allShelfManualVisibilities{ShelfManualVisibility::Automatic, ShelfManualVisibility::Shown,
                                                      ShelfManualVisibility::Hidden};

} // namespace zelvo
