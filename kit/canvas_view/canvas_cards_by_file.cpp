/*
 * Builds the file-to-cards index in one sort and one pass, along with the reverse lookups and the
 * count of files placed more than once.
 */
#include "kit/canvas_view/canvas_cards_by_file.h"

#include <algorithm>

namespace zelvo {

CanvasCardsByFile CanvasCardsByFile::of(const QList<CardRecord> &cards)
{
    QList<const CardRecord *> ordered;
    ordered.reserve(cards.size());
    for (const CardRecord &card : cards)
        ordered.append(&card);
    // The id settles equal stacking orders, so the result does not depend on the input's order.
    // Cards b at 5, a at 7 and c at 5 come out as a, c, b, and each file's list keeps that order.
    std::sort(ordered.begin(), ordered.end(), [](const CardRecord *a, const CardRecord *b) {
        if (a->zOrder != b->zOrder)
            return a->zOrder > b->zOrder;
        return a->id > b->id;
    });
    CanvasCardsByFile index;
    index.cardIdsByRefId.reserve(cards.size());
    index.refIdByCardId.reserve(cards.size());
    index.zOrderByCardId.reserve(cards.size());
    for (const CardRecord *card : std::as_const(ordered)) {
        index.cardIdsByRefId[card->fileRefId].append(card->id);
        index.refIdByCardId.insert(card->id, card->fileRefId);
        index.zOrderByCardId.insert(card->id, card->zOrder);
    }
    index.multiPlacementRefCount = std::count_if(index.cardIdsByRefId.cbegin(), index.cardIdsByRefId.cend(),
                                                 [](const QStringList &ids) { return ids.size() > 1; });
    return index;
}

} // namespace zelvo
