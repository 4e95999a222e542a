#pragma once

#include <variant>

namespace zelvo {

/// One usage signal. Each kind of signal is a small struct of the variant, carrying its own parameters.
struct UsageEvent
{
    /// A space has been created and committed to the database. No parameters.
    struct SpaceCreated
    {
        friend bool operator==(const SpaceCreated &, const SpaceCreated &) = default;
    };

    using Value = std::variant<SpaceCreated>;

    Value value;

    static UsageEvent spaceCreated() { return UsageEvent{SpaceCreated{}}; }

    friend bool operator==(const UsageEvent &, const UsageEvent &) = default;
};

} // namespace zelvo
