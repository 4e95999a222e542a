#pragma once

namespace zelvo {

/// What a rule partition of cards goes by: file type, extension or modification time.
enum class PartitionDimension { Type, Ext, Mtime };

} // namespace zelvo
