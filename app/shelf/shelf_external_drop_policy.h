#pragma once

namespace zelvo {

/// Why a drop onto the shelf is refused.
namespace ShelfExternalDropPolicy {

enum class Rejection {
    /// The shelf takes no new items while the open space places newly ingested files on its canvas.
    IngestPlacing,
    /// The drop could not become shelf items: unreadable, the import folder or the promised files failed, or the
    /// saved files did not reach the shelf.
    ImportFailed,
};

} // namespace ShelfExternalDropPolicy

} // namespace zelvo
