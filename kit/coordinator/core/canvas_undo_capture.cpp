#include "kit/coordinator/core/canvas_undo_capture.h"

#include "kit/database/database.h"
#include "kit/database/record_persistence.h"

namespace zelvo {

CanvasUndoSnapshot readCanvasUndoSnapshot(Database &db, const QString &sessionId, const QDateTime &capturedAt)
{
    const SqlArguments space{sessionId};
    CanvasUndoSnapshot snapshot;
    snapshot.createdAt = capturedAt;
    for (GroupRecord &group : fetchRecords<GroupRecord>(
             db, QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"), space))
        snapshot.groups.append(std::move(group));
    for (CardRecord &card : fetchRecords<CardRecord>(
             db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"), space))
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
