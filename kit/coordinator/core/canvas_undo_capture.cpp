#include "kit/coordinator/core/canvas_undo_capture.h"

#include "kit/database/database.h"
#include "kit/database/record_persistence.h"

#include <vector>

namespace zelvo {

CanvasUndoSnapshot readCanvasUndoSnapshot(Database &db, const QString &sessionId, const QDateTime &capturedAt)
{
    const SqlArguments space{sessionId};
    CanvasUndoSnapshot snapshot;
    snapshot.createdAt = capturedAt;
    // The lists are made at the size read, with no room to spare: kept rows stay as long as their space is open.
    std::vector<GroupRecord> groups = fetchRecords<GroupRecord>(
        db, QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"), space);
    snapshot.groups.reserve(qsizetype(groups.size()));
    for (GroupRecord &group : groups)
        snapshot.groups.append(std::move(group));
    std::vector<CardRecord> cards = fetchRecords<CardRecord>(
        db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"), space);
    snapshot.cards.reserve(qsizetype(cards.size()));
    for (CardRecord &card : cards)
        snapshot.cards.append(std::move(card));
    snapshot.associations = readCanvasAssociations(db, sessionId);
    return snapshot;
}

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
