#include "kit/coordinator/editing/canvas_edit_snapshot.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/coordinator/core/snapshot_publisher.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo::canvas_edit_snapshot {

namespace {

/// Drops the entries whose key is not `kept`. The table stays shared with the published one while nothing goes: a
/// mutable iterator would copy it whole, and the publisher compares shared tables at no cost.
template <typename Value, typename Kept>
void keepOnlyKeysIn(QHash<QString, Value> &table, const Kept &kept)
{
    if (std::all_of(table.keyBegin(), table.keyEnd(), kept))
        return;
    for (auto entry = table.begin(); entry != table.end();) {
        if (kept(entry.key()))
            ++entry;
        else
            entry = table.erase(entry);
    }
}

} // namespace

const QSet<QString> &TrashedFiles::of(const QHash<QString, FileRefRecord> &refsById)
{
    // A table shared with the one kept holds the same references; any other is looked through anew.
    if (!m_known || !m_refsById.isSharedWith(refsById)) {
        m_trashed = SnapshotPublisher::trashedRefIds(refsById);
        m_refsById = refsById;
        m_known = true;
    }
    return m_trashed;
}

CanvasSnapshot fromRows(TrashedFiles &trashed, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published)
{
    SnapshotPublisher::ShownRows shown = SnapshotPublisher::shownRows(groups, cards, trashed.of(published.refsById));
    CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(shown.groups, shown.cards, published.refsById);
    return CanvasSnapshot{std::move(projected.cards),   std::move(projected.groups),   published.refsById,
                          published.spaceCountByRefId, published.associations, published.relationGroups,
                          published.destinationBaseDir, published.languageAnchor,
                          published.unusableModelDestinationGroupIds};
}

CanvasSnapshot fromRows(TrashedFiles &trashed, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const QList<AssociationRecord> &associations, const CanvasSnapshot &published)
{
    CanvasSnapshot next = fromRows(trashed, groups, cards, published);
    next.associations = associations;
    QSet<QString> cardFiles;
    cardFiles.reserve(cards.size());
    for (const CardRecord &card : cards)
        cardFiles.insert(card.fileRefId);
    QSet<QString> linkFiles;
    for (const AssociationRecord &association : associations) {
        linkFiles.insert(association.fromRefId);
        linkFiles.insert(association.toRefId);
    }
    keepOnlyKeysIn(next.refsById, [&](const QString &refId) {
        return cardFiles.contains(refId) || linkFiles.contains(refId);
    });
    keepOnlyKeysIn(next.spaceCountByRefId, [&](const QString &refId) { return cardFiles.contains(refId); });
    if (!next.relationGroups.isEmpty()) {
        QSet<QString> shownFiles;
        shownFiles.reserve(next.cards.size());
        for (const CardRecord &card : std::as_const(next.cards))
            shownFiles.insert(card.fileRefId);
        next.relationGroups.removeIf([&](const RelationGroupWithMembers &group) {
            return std::none_of(group.members.cbegin(), group.members.cend(),
                                [&](const RelationMemberRecord &member) { return shownFiles.contains(member.refId); });
        });
    }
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
