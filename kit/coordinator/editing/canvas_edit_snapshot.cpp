/*
 * Builds the canvas snapshot that follows an edit out of the stored rows in hand and the snapshot
 * published before it. The shorter `fromRows` filters and projects groups and cards and takes the
 * rest from the published snapshot; the longer one calls it, then replaces the links and prunes
 * file references, counts and relation groups. Both draw on a `Memo`, which helps only when the
 * same one is passed from call to call: it keeps the last lookup, and other tables or another card
 * version overwrite it.
 */
#include "kit/coordinator/editing/canvas_edit_snapshot.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/coordinator/core/snapshot_publisher.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo::canvas_edit_snapshot {

const QSet<QString> &Memo::trashed(const QHash<QString, FileRefRecord> &refsById)
{
    // A table shared with the one kept holds the same references; any other is looked through anew.
    if (!m_trashedKnown || !m_trashedOf.isSharedWith(refsById)) {
        m_trashed = SnapshotPublisher::trashedRefIds(refsById);
        // Holding a share also guards the test above: a later write to the caller's table detaches
        // it from this one, so a changed table cannot pass for the same.
        m_trashedOf = refsById;
        m_trashedKnown = true;
    }
    return m_trashed;
}

const Memo::FilesOfNoCard &Memo::filesOfNoCard(const QList<CardRecord> &cards, qint64 cardsVersion,
                                               const QHash<QString, FileRefRecord> &refsById,
                                               const QHash<QString, int> &spaceCountByRefId)
{
    // The same cards, and tables shared with those kept, hold the same entries; anything else is looked through anew.
    if (m_noCardKnown && m_noCardCardsVersion == cardsVersion && m_noCardRefs.isSharedWith(refsById)
        && m_noCardCounts.isSharedWith(spaceCountByRefId))
        return m_noCard;
    QSet<QString> cardFiles;
    cardFiles.reserve(cards.size());
    for (const CardRecord &card : cards)
        cardFiles.insert(card.fileRefId);
    // The sets are reused members, so the entries found for the previous cards have to go before
    // new ones are added.
    m_noCard.refs.clear();
    for (auto it = refsById.keyBegin(); it != refsById.keyEnd(); ++it) {
        if (!cardFiles.contains(*it))
            m_noCard.refs.insert(*it);
    }
    m_noCard.counts.clear();
    for (auto it = spaceCountByRefId.keyBegin(); it != spaceCountByRefId.keyEnd(); ++it) {
        if (!cardFiles.contains(*it))
            m_noCard.counts.insert(*it);
    }
    m_noCardCardsVersion = cardsVersion;
    m_noCardRefs = refsById;
    m_noCardCounts = spaceCountByRefId;
    m_noCardKnown = true;
    return m_noCard;
}

CanvasSnapshot fromRows(Memo &memo, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published)
{
    SnapshotPublisher::ShownRows shown = SnapshotPublisher::shownRows(groups, cards, memo.trashed(published.refsById));
    CalendarBlockProjection::Projection projected =
        CalendarBlockProjection::project(shown.groups, shown.cards, published.refsById);
    // The values are matched to members by position, so their order has to follow the declaration
    // of CanvasSnapshot. The hash tables are copied as implicit shares, which lets `Memo`
    // recognise them later.
    return CanvasSnapshot{std::move(projected.cards),   std::move(projected.groups),   published.refsById,
                          published.spaceCountByRefId, published.associations, published.relationGroups,
                          published.destinationBaseDir, published.languageAnchor,
                          published.unusableModelDestinationGroupIds};
}

CanvasSnapshot fromRows(Memo &memo, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        qint64 cardsVersion, const QList<AssociationRecord> &associations,
                        const CanvasSnapshot &published)
{
    CanvasSnapshot next = fromRows(memo, groups, cards, published);
    next.associations = associations;
    // Only files no card names can go: the files of the links keep theirs.
    // The tables stay shared with the published ones while nothing goes.
    const Memo::FilesOfNoCard &noCard = memo.filesOfNoCard(cards, cardsVersion, next.refsById, next.spaceCountByRefId);
    if (!noCard.refs.isEmpty()) {
        // With a card of file A, a link from A to B and references A, B and C, `noCard.refs` is B
        // and C; B stays as an end of the link and C goes.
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
    // Links do not save a count: in the same example B keeps its reference but loses its count.
    for (const QString &refId : noCard.counts)
        next.spaceCountByRefId.remove(refId);
    if (!next.relationGroups.isEmpty()) {
        QSet<QString> shownFiles;
        shownFiles.reserve(next.cards.size());
        for (const CardRecord &card : std::as_const(next.cards))
            shownFiles.insert(card.fileRefId);
        // This goes by the cards shown, not the stored ones: a group stays while at least one
        // member's file is on the canvas. One with no members goes too, because none_of is true
        // for an empty range.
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
