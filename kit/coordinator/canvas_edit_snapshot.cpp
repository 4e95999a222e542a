/*
 * Builds a canvas snapshot from group and card rows with the reference data of an already
 * published snapshot, and collects the group ids of a snapshot.
 */
#include "kit/coordinator/canvas_edit_snapshot.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/coordinator/core/snapshot_publisher.h"

namespace zelvo::canvas_edit_snapshot {

CanvasSnapshot fromRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published)
{
    SnapshotPublisher::ShownRows shown = SnapshotPublisher::shownRows(groups, cards, published.refsById);
    // Takes the rows that `shownRows` returned, not the raw parameters, so the two steps cannot be
    // swapped.
    CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(shown.groups, shown.cards, published.refsById);
    // Everything except cards and groups is copied from `published` unchanged.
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
