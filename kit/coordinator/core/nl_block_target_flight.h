#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// The flow or calendar block that a natural-language request in flight is about.
struct NLBlockTargetFlight
{
    /// The instruction of the agent command; none when the search entry stamped it.
    std::optional<QString> utterance;
    /// The block the selection lay in when the request started; none: no block.
    std::optional<QString> selectedBlockId;
    friend bool operator==(const NLBlockTargetFlight &, const NLBlockTargetFlight &) = default;
};
using OptNLBlockTargetFlight = std::optional<NLBlockTargetFlight>;

} // namespace zelvo
