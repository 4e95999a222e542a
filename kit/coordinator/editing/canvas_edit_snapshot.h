#pragma once

// The canvas snapshot after an edit, made from the rows the edit already holds instead of a reload of the space.

#include "kit/canvas_model/canvas_snapshot.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zelvo::canvas_edit_snapshot {

/// The ids of the trashed files among the references (`SnapshotPublisher::trashedRefIds`), kept while the same
/// shared table of references is asked about again: the steps of an edit, and the edits between two loads, make their
/// snapshots against one shared table of references, whose trashed files need not be picked out of every reference
/// again. Owned by whoever makes the edits' snapshots, and used on its thread; the table held is one the published
/// snapshot shares.
class TrashedFiles final
{
public:
    const QSet<QString> &of(const QHash<QString, FileRefRecord> &refsById);

private:
    QHash<QString, FileRefRecord> m_refsById;
    QSet<QString> m_trashed;
    bool m_known = false;
};

/// The snapshot a full load would give for these stored groups and cards, when everything else the canvas shows
/// (file references, space counts, associations, relation groups) is as `published` has it: the edit changed only
/// groups and cards, and moved no card to or from a trashed file. Cards of trashed files leave the canvas, groups
/// left without a visible member leave with them, and calendar blocks are projected, as a load does. `trashed` keeps
/// the trashed files of the references between calls.
CanvasSnapshot fromRows(TrashedFiles &trashed, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const CanvasSnapshot &published);

/// As `fromRows`, for an edit that may also have changed links or taken cards off the canvas (every card it added is
/// of a file the space holds already): the links are the stored ones, and the file facts, space counts and relation
/// groups of files that no card or link of the space names any more leave, as a load leaves them out.
CanvasSnapshot fromRows(TrashedFiles &trashed, const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const QList<AssociationRecord> &associations, const CanvasSnapshot &published);

/// The ids of the groups the snapshot shows.
QSet<QString> shownGroupIds(const CanvasSnapshot &snapshot);

} // namespace zelvo::canvas_edit_snapshot
