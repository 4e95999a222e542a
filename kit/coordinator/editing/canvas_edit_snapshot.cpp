#include "kit/coordinator/editing/canvas_edit_snapshot.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/coordinator/core/snapshot_publisher.h"

#include <algorithm>

namespace zelvo::canvas_edit_snapshot {

CanvasSnapshot fromRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published)
{
    SnapshotPublisher::ShownRows shown = SnapshotPublisher::shownRows(groups, cards, published.refsById);
    CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(shown.groups, shown.cards, published.refsById);
    return CanvasSnapshot{std::move(projected.cards),   std::move(projected.groups),   published.refsById,
                          published.spaceCountByRefId, published.associations, published.relationGroups,
                          published.destinationBaseDir, published.languageAnchor,
                          published.unusableModelDestinationGroupIds};
}

CanvasSnapshot fromRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const QList<AssociationRecord> &associations, const CanvasSnapshot &published)
{
    CanvasSnapshot next = fromRows(groups, cards, published);
    next.associations = associations;
    QSet<QString> cardFiles;
    cardFiles.reserve(published.refsById.size());
    for (const CardRecord &card : cards)
        cardFiles.insert(card.fileRefId);
    QSet<QString> shownFiles;
    shownFiles.reserve(cardFiles.size());
    for (const CardRecord &card : std::as_const(next.cards))
        shownFiles.insert(card.fileRefId);
    QSet<QString> namedFiles = cardFiles;
    for (const AssociationRecord &association : associations) {
        namedFiles.insert(association.fromRefId);
        namedFiles.insert(association.toRefId);
    }
    for (auto ref = next.refsById.begin(); ref != next.refsById.end();) {
        if (namedFiles.contains(ref.key()))
            ++ref;
        else
            ref = next.refsById.erase(ref);
    }
    for (auto count = next.spaceCountByRefId.begin(); count != next.spaceCountByRefId.end();) {
        if (cardFiles.contains(count.key()))
            ++count;
        else
            count = next.spaceCountByRefId.erase(count);
    }
    next.relationGroups.removeIf([&](const RelationGroupWithMembers &group) {
        return std::none_of(group.members.cbegin(), group.members.cend(),
                            [&](const RelationMemberRecord &member) { return shownFiles.contains(member.refId); });
    });
    return next;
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
