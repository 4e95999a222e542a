#pragma once

namespace zelvo {

/// Whether items go to or from the shelf by moving or by copying. Note the order differs from
/// CrossSpaceTransferMode; callers choose by case, never by position.
enum class ShelfTransferMode { Move, Copy };

} // namespace zelvo
