#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Files a command puts into one lane of a block: a flow stage id, a calendar day ("yyyy-MM-dd"), or none for the
/// unsorted lane. The files keep their order; the list may be empty.
struct SlotAssignment
{
    std::optional<QString> stage;
    QStringList fileRefIds;
    friend bool operator==(const SlotAssignment &, const SlotAssignment &) = default;
};

} // namespace zelvo
