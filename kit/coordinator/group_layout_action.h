#pragma once

#include "kit/database/group_record.h"

#include <variant>

namespace zelvo {

/// The group layout verbs: arrange the members by a rule, switch automatic arrangement, or fit the frame.
struct GroupLayoutAction
{
    struct Arrange
    {
        GroupRecord::ArrangementRule rule = GroupRecord::ArrangementRule::Compact;
        friend bool operator==(const Arrange &, const Arrange &) = default;
    };
    struct ToggleAutomatic
    {
        friend bool operator==(const ToggleAutomatic &, const ToggleAutomatic &) = default;
    };
    struct Fit
    {
        friend bool operator==(const Fit &, const Fit &) = default;
    };
    std::variant<Arrange, ToggleAutomatic, Fit> verb;
    friend bool operator==(const GroupLayoutAction &, const GroupLayoutAction &) = default;
};

} // namespace zelvo
