/*
 * Collects the rectangles that still occupy the canvas once the given cards leave, group frames
 * first and then the cards that no surviving frame stands for.
 */
#include "kit/coordinator/core/canvas_edit_placement.h"

#include "kit/canvas_model/group_hierarchy.h"


namespace zelvo::canvas_edit_placement {

QList<QRectF> remainingContent(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                               const QSet<QString> &movingCardIds,
                               const std::function<QSizeF(const CardRecord &)> &cardSize)
{
    const QSet<QString> doomed = GroupHierarchy::doomedGroupIds(groups, cards, movingCardIds);
    QList<QRectF> content;
    for (const GroupRecord &group : groups) {
        if (!doomed.contains(group.id))
            content.append(QRectF(group.x, group.y, group.w, group.h));
    }
    for (const CardRecord &card : cards) {
        // A card in a surviving group is skipped because that group's frame was already added; a
        // staying card whose group is doomed gets its own rectangle.
        if (movingCardIds.contains(card.id) || (card.groupId && !doomed.contains(*card.groupId)))
            continue;
        content.append(QRectF(QPointF(card.x, card.y), cardSize(card)));
    }
    return content;
}

} // namespace zelvo::canvas_edit_placement
