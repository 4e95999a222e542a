#pragma once

// The canvas snapshot after an edit, made from the rows the edit already holds instead of a reload of the space.

#include "kit/canvas_model/canvas_snapshot.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zelvo::canvas_edit_snapshot {

/// What the edits' snapshots look up in the published tables, kept while the same shared tables are asked about
/// again: the steps of an edit, and the edits between two loads, make their snapshots against one shared table of
/// references (and, for edits of links only, from the same rows), whose trashed files and files no card names need not
/// be picked out again. Owned by whoever makes the edits' snapshots, and used on its thread; the tables held are ones
/// the published snapshot shares.
class Memo final
{
public:
    /// The ids of the trashed files among the references (`SnapshotPublisher::trashedRefIds`).
    const QSet<QString> &trashed(const QHash<QString, FileRefRecord> &refsById);

    /// The keys of `refsById` and of `spaceCountByRefId` that no card of `cards` names. `cardsVersion` names the
    /// cards as their owner keeps them (the same value, the same cards): the memo holds no share of the list, which
    /// would make the owner's next patch of it copy every row.
    struct FilesOfNoCard
    {
        QSet<QString> refs;
        QSet<QString> counts;
    };
    const FilesOfNoCard &filesOfNoCard(const QList<CardRecord> &cards, qint64 cardsVersion,
                                       const QHash<QString, FileRefRecord> &refsById,
                                       const QHash<QString, int> &spaceCountByRefId);

private:
    QHash<QString, FileRefRecord> m_trashedOf;
    QSet<QString> m_trashed;
    bool m_trashedKnown = false;

    qint64 m_noCardCardsVersion = 0;
    QHash<QString, FileRefRecord> m_noCardRefs;
    QHash<QString, int> m_noCardCounts;
    FilesOfNoCard m_noCard;
    bool m_noCardKnown = false;
};

/// The snapshot a full load would give for these stored groups and cards, when everything else the canvas shows
/// (file references, space counts, associations, relation groups) is as `published` has it: the edit changed only
/// groups and cards, and moved no card to or from a trashed file. Cards of trashed files leave the canvas, groups
/// left without a visible member leave with them, and calendar blocks are projected, as a load does. `memo` keeps
/// what was looked up in the published tables between calls.
CanvasSnapshot fromRows(Memo &memo, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published);

/// As `fromRows`, for an edit that may also have changed links or taken cards off the canvas (every card it added is
/// of a file the space holds already): the links are the stored ones, and the file facts, space counts and relation
/// groups of files that no card or link of the space names any more leave, as a load leaves them out. `cardsVersion`
/// as `Memo::filesOfNoCard` takes it.
CanvasSnapshot fromRows(Memo &memo, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        qint64 cardsVersion, const QList<AssociationRecord> &associations,
                        const CanvasSnapshot &published);

/// The ids of the groups the snapshot shows.
QSet<QString> shownGroupIds(const CanvasSnapshot &snapshot);

} // namespace zelvo::canvas_edit_snapshot
