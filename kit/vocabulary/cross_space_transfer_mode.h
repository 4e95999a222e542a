#pragma once

namespace zelvo {

/// Whether cards given to another space are copied there or moved.
enum class CrossSpaceTransferMode { Copy, Move };

} // namespace zelvo
