#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// A relocation suggestion for one loose card. The organize subsystem extends it.
struct AggregationSuggestion
{
    std::optional<QString> cardId;
    /// The group the card should join; none for a suggestion without a target group.
    std::optional<QString> targetGroupName;
    /// The leaf group the card goes to; none keeps it loose.
    std::optional<QString> placementLeafId;
    friend bool operator==(const AggregationSuggestion &, const AggregationSuggestion &) = default;
};

} // namespace zelvo
