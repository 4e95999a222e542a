#pragma once

namespace zelvo {

/// Aligning or distributing the selected cards on the canvas.
enum class AlignmentAction {
    AlignLeft,
    AlignCenterX,
    AlignRight,
    AlignTop,
    AlignCenterY,
    AlignBottom,
    DistributeHorizontally,
    DistributeVertically,
};

} // namespace zelvo
