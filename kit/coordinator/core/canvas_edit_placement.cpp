#include "kit/coordinator/core/canvas_edit_placement.h"

#include "kit/canvas_model/group_hierarchy.h"

#include <algorithm>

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
        if (movingCardIds.contains(card.id) || (card.groupId && !doomed.contains(*card.groupId)))
            continue;
        content.append(QRectF(QPointF(card.x, card.y), cardSize(card)));
    }
    return content;
}

bool overlapsAny(const QRectF &frame, const QList<QRectF> &content)
{
    // QRectF::intersects wants a shared area, so rectangles that only touch stay apart.
    return std::any_of(content.cbegin(), content.cend(), [&](const QRectF &other) { return frame.intersects(other); });
}

QPointF freeOrigin(const QRectF &preferred, const QList<QRectF> &content)
{
    if (content.isEmpty() || !overlapsAny(preferred, content))
        return preferred.topLeft();
    double left = content.first().left();
    double bottom = content.first().bottom();
    for (const QRectF &frame : content) {
        left = std::min(left, frame.left());
        bottom = std::max(bottom, frame.bottom());
    }
    return {left, bottom + contentGap};
}

} // namespace zelvo::canvas_edit_placement
