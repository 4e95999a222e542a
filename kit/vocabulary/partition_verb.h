#pragma once

namespace zelvo {

/// What a rule partition works on: the whole space, the selection, or one group (a subdivision).
enum class PartitionVerb { WholeSpace, Selection, Group };

} // namespace zelvo
