#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// One member of a group as a summary request shows it. The summary skill extends it.
struct GroupSummaryMember
{
    QString name;
    std::optional<QString> aiSummary;
    friend bool operator==(const GroupSummaryMember &, const GroupSummaryMember &) = default;
};

} // namespace zelvo
