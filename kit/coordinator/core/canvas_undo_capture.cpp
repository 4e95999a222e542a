/*
 * Reads a space's groups, cards and associations from the database, either gathered into an undo
 * snapshot or handed over row by row. The snapshot reader is built on the row-by-row one, so both
 * see the same rows in the same order.
 */
#include "kit/coordinator/core/canvas_undo_capture.h"

#include "kit/database/database.h"
#include "kit/database/record_persistence.h"
#include "kit/database/row.h"

#include <vector>

namespace zelvo {

// Three separate queries fill the snapshot, so it shows one state only if nothing is written
// between them.
CanvasUndoSnapshot readCanvasUndoSnapshot(Database &db, const QString &sessionId, const QDateTime &capturedAt)
{
    CanvasUndoSnapshot snapshot;
    snapshot.createdAt = capturedAt;
    // The lists are made at the size read, with no room to spare: kept rows stay as long as their space is open.
    std::vector<GroupRecord> groups;
    std::vector<CardRecord> cards;
    readCanvasRowsEach(
        db, sessionId, [&groups](GroupRecord group) { groups.push_back(std::move(group)); },
        [&cards](CardRecord card) { cards.push_back(std::move(card)); });
    // The final count is known only now; the vectors took the growth, and moving the records
    // avoids copying them.
    snapshot.groups.reserve(qsizetype(groups.size()));
    for (GroupRecord &group : groups)
        snapshot.groups.append(std::move(group));
    snapshot.cards.reserve(qsizetype(cards.size()));
    for (CardRecord &card : cards)
        snapshot.cards.append(std::move(card));
    snapshot.associations = readCanvasAssociations(db, sessionId);
    return snapshot;
}

// Delivers all groups before the first card. The fixed `rowid` order matters to
// `RowSharingCollector`, which compares rows with the published ones place by place.
void readCanvasRowsEach(Database &db, const QString &sessionId, const std::function<void(GroupRecord)> &onGroup,
                        const std::function<void(CardRecord)> &onCard)
{
    const SqlArguments space{sessionId};
    db.fetchEach(QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"), space,
                 [&onGroup](const Row &row) { onGroup(GroupRecord::fromRow(row)); });
    db.fetchEach(QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"), space,
                 [&onCard](const Row &row) { onCard(CardRecord::fromRow(row)); });
}

// The id settles the order of associations created at the same time, so repeated reads agree.
QList<AssociationRecord> readCanvasAssociations(Database &db, const QString &sessionId)
{
    QList<AssociationRecord> associations;
    for (AssociationRecord &association : fetchRecords<AssociationRecord>(
             db, QStringLiteral("SELECT * FROM associations WHERE session_id = ? ORDER BY created_at, id"),
             SqlArguments{sessionId}))
        associations.append(std::move(association));
    return associations;
}

} // namespace zelvo
