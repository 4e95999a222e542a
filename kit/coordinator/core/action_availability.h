#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// Whether an action may run now: available, or unavailable with the reason shown beside the disabled command.
class ActionAvailability
{
public:
    static ActionAvailability available() { return ActionAvailability(); }
    static ActionAvailability unavailable(QString reason) { return ActionAvailability(std::move(reason)); }

    bool isAvailable() const { return !m_reason.has_value(); }
    /// The reason of an unavailable action; none when it is available.
    const std::optional<QString> &reason() const { return m_reason; }

    friend bool operator==(const ActionAvailability &, const ActionAvailability &) = default;

private:
    ActionAvailability() = default;
    explicit ActionAvailability(QString reason) : m_reason(std::move(reason)) {}

    std::optional<QString> m_reason;
};

} // namespace zelvo
