#pragma once

#include "kit/database/card_record.h"
#include "kit/database/shelf_item_record.h"

#include <QSet>
#include <QString>

#include <vector>

namespace zelvo {

/// The placement of cards and shelf items that one transfer between a space's canvas and the shelf touched, as it was
/// before the transfer: rewinding the transfer makes the affected rows equal to these.
struct CanvasPlacementState
{
    QSet<QString> affectedCardIds;
    QSet<QString> affectedShelfFileRefIds;
    std::vector<CardRecord> cards;
    std::vector<ShelfItemRecord> shelfItems;

    /// True when applying the state would change nothing: it names no card and no shelf entry.
    bool isEmpty() const
    {
        return affectedCardIds.isEmpty() && affectedShelfFileRefIds.isEmpty() && cards.empty() && shelfItems.empty();
    }

    friend bool operator==(const CanvasPlacementState &, const CanvasPlacementState &) = default;
};

} // namespace zelvo
