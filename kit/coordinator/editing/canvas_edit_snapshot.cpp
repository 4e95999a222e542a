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

/// The trashed files of the references an edit snapshot was made against last: the steps of an edit, and the edits
/// between two loads, make their snapshots against one shared table of references, whose trashed files need not be
/// picked out of every reference again. Kept per thread; the table held is one the published snapshot shares.
struct EditSnapshotTrashedFiles
{
    QHash<QString, FileRefRecord> refsById;
    QSet<QString> trashed;
    bool known = false;
};

} // namespace

const QSet<QString> &trashedFiles(const QHash<QString, FileRefRecord> &refsById)
{
    thread_local EditSnapshotTrashedFiles kept;
    // A table shared with the one kept holds the same references; any other is looked through anew.
    if (!kept.known || !kept.refsById.isSharedWith(refsById)) {
        kept.trashed = SnapshotPublisher::trashedRefIds(refsById);
        kept.refsById = refsById;
        kept.known = true;
    }
    return kept.trashed;
}

CanvasSnapshot fromRows(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published)
{
    SnapshotPublisher::ShownRows shown =
        SnapshotPublisher::shownRows(groups, cards, trashedFiles(published.refsById));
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
