#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// A request for one more card showing the file of an existing card. The session store creates the cards of a list
/// of placements in one write transaction.
struct CardReferencePlacement
{
    /// The card whose file the new card will show.
    QString sourceCardId;
    double x = 0;
    double y = 0;
    /// The group or block the new card joins; nothing for a loose card.
    std::optional<QString> groupId;
    /// The lane inside a block: a flow-stage id or a "yyyy-MM-dd" day; nothing outside blocks.
    std::optional<QString> slot;

    friend bool operator==(const CardReferencePlacement &, const CardReferencePlacement &) = default;
};

} // namespace zelvo
