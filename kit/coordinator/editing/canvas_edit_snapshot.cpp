#include "kit/coordinator/editing/canvas_edit_snapshot.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/coordinator/core/snapshot_publisher.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo::canvas_edit_snapshot {

namespace {

/// The trashed files of the references an edit snapshot was made against last: the steps of an edit, and the edits
/// between two loads, make their snapshots against one shared table of references, whose trashed files need not be
/// picked out of every reference again. Kept per thread; the table held is one the published snapshot shares.
struct EditSnapshotTrashedFiles
{
    QHash<QString, FileRefRecord> refsById;
    QSet<QString> trashed;
    bool known = false;
};

/// The files of the published tables that no card of the rows names, for the rows and tables they were picked out
/// of last: the steps of an edit that changes only links, and such edits one after another, make their snapshots from
/// the same rows and tables, whose cards' files need not be gathered again. Kept per thread, as the trashed files are.
struct EditSnapshotFilesOfNoCard
{
    QList<CardRecord> cards;
    QHash<QString, FileRefRecord> refsById;
    QHash<QString, int> spaceCountByRefId;
    /// The keys of `refsById` and of `spaceCountByRefId` that no card names.
    QSet<QString> refs;
    QSet<QString> counts;
    bool known = false;
};

const EditSnapshotFilesOfNoCard &filesOfNoCard(const QList<CardRecord> &cards,
                                               const QHash<QString, FileRefRecord> &refsById,
                                               const QHash<QString, int> &spaceCountByRefId)
{
    thread_local EditSnapshotFilesOfNoCard kept;
    // Tables shared with those kept hold the same entries; any other is looked through anew.
    if (kept.known && kept.cards.isSharedWith(cards) && kept.refsById.isSharedWith(refsById)
        && kept.spaceCountByRefId.isSharedWith(spaceCountByRefId))
        return kept;
    QSet<QString> cardFiles;
    cardFiles.reserve(cards.size());
    for (const CardRecord &card : cards)
        cardFiles.insert(card.fileRefId);
    kept.refs.clear();
    for (auto it = refsById.keyBegin(); it != refsById.keyEnd(); ++it) {
        if (!cardFiles.contains(*it))
            kept.refs.insert(*it);
    }
    kept.counts.clear();
    for (auto it = spaceCountByRefId.keyBegin(); it != spaceCountByRefId.keyEnd(); ++it) {
        if (!cardFiles.contains(*it))
            kept.counts.insert(*it);
    }
    kept.cards = cards;
    kept.refsById = refsById;
    kept.spaceCountByRefId = spaceCountByRefId;
    kept.known = true;
    return kept;
}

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
    // Only files no card names can go: the files of the links keep theirs.
    // The tables stay shared with the published ones while nothing goes.
    const EditSnapshotFilesOfNoCard &noCard = filesOfNoCard(cards, next.refsById, next.spaceCountByRefId);
    if (!noCard.refs.isEmpty()) {
        QSet<QString> linkFiles;
        for (const AssociationRecord &association : associations) {
            linkFiles.insert(association.fromRefId);
            linkFiles.insert(association.toRefId);
        }
        QStringList gone;
        for (const QString &refId : noCard.refs) {
            if (!linkFiles.contains(refId))
                gone.append(refId);
        }
        for (const QString &refId : std::as_const(gone))
            next.refsById.remove(refId);
    }
    for (const QString &refId : noCard.counts)
        next.spaceCountByRefId.remove(refId);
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
