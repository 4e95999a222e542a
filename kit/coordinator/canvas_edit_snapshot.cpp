#include "kit/coordinator/canvas_edit_snapshot.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/group_hierarchy.h"

namespace zelvo::canvas_edit_snapshot {

CanvasSnapshot fromRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published)
{
    QList<CardRecord> visibleCards;
    visibleCards.reserve(cards.size());
    for (const CardRecord &card : cards) {
        const auto ref = published.refsById.constFind(card.fileRefId);
        if (ref == published.refsById.constEnd() || ref->status != FileRefRecord::Status::Trashed)
            visibleCards.append(card);
    }
    const QList<GroupRecord> visibleGroups = GroupHierarchy::visibleGroups(groups, cards, visibleCards);
    CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(visibleGroups, visibleCards, published.refsById);
    return CanvasSnapshot{std::move(projected.cards),   std::move(projected.groups),   published.refsById,
                          published.spaceCountByRefId, published.associations, published.relationGroups};
}

QSet<QString> shownGroupIds(const CanvasSnapshot &snapshot)
{
    QSet<QString> ids;
    ids.reserve(snapshot.groups.size());
    for (const GroupRecord &group : snapshot.groups)
        ids.insert(group.id);
    return ids;
}

} // namespace zelvo::canvas_edit_snapshot
