/*
 * Decides whether a lane drop changes only the order of its cards, by comparing each card's stored
 * group and slot with the target block and stage.
 */
#include "kit/canvas_model/card_collection_predicates.h"

#include <algorithm>

namespace zelvo {

namespace {

bool cardPredicateSameText(const QString &a, const QString &b)
{
    // Plain equality settles the usual case without normalizing; NFC then lets a precomposed é
    // match an e followed by a combining accent.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

bool laneDropIsReorder(std::span<const std::pair<CardRecord, CardMove>> moves, const QString &blockId,
                       const std::optional<QString> &stage)
{
    return std::all_of(moves.begin(), moves.end(), [&](const std::pair<CardRecord, CardMove> &planned) {
        const CardRecord &card = planned.first;
        if (!card.groupId || !cardPredicateSameText(*card.groupId, blockId))
            return false;
        if (card.slot.has_value() != stage.has_value())
            return false;
        return !stage || cardPredicateSameText(*card.slot, *stage);
    });
}

} // namespace zelvo
