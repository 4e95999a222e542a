#pragma once

#include "kit/canvas_model/card_move.h"
#include "kit/database/card_record.h"

#include <QString>

#include <optional>
#include <span>
#include <utility>

namespace zelvo {

/// Whether the cards dropped into one lane of a flow or calendar block all sat in that very lane already (same
/// block, same stage or day, both absent counting as the same), so that the drop only reorders them. True for no
/// cards; only the cards as they were stored are read, never their planned places.
bool laneDropIsReorder(std::span<const std::pair<CardRecord, CardMove>> moves, const QString &blockId,
                       const std::optional<QString> &stage);

} // namespace zelvo
