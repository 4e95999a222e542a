#pragma once

#include "kit/coordinator/session_coordinator_types.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace zelvo {

class Database;

/// Reads a space's canvas as it stands (groups, cards, associations) for an undo step, inside the caller's
/// transaction so the three lists agree. Thread-neutral: it touches only `db`. Throws the database's errors.
/// Groups and cards come by row id (the order they were written, as the store's reads give them), links by creation.
CanvasUndoSnapshot readCanvasUndoSnapshot(Database &db, const QString &sessionId, const QDateTime &capturedAt);

/// The space's groups and then its cards as `readCanvasUndoSnapshot` reads them, in its order, each handed over as it
/// is decoded: a reader keeps only what it needs of each row, and holds no second copy of the rows meanwhile. Inside
/// the caller's transaction. Throws the database's errors.
void readCanvasRowsEach(Database &db, const QString &sessionId, const std::function<void(GroupRecord)> &onGroup,
                        const std::function<void(CardRecord)> &onCard);

/// The space's links alone, in the order `readCanvasUndoSnapshot` gives them. Throws the database's errors.
QList<AssociationRecord> readCanvasAssociations(Database &db, const QString &sessionId);

} // namespace zelvo
