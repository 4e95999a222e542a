#pragma once

// The canvas rows kept for the next edit, read on a worker, holding no texts of their own where the published
// snapshot already holds them.

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/session_coordinator_types.h"

#include <QString>

namespace zelvo {

class DatabaseQueue;

/// Gives `rows` (a space's groups, cards and links as a full read gives them) the storage of `snapshot`'s rows
/// wherever they hold the same values: a whole list when the snapshot holds that very list, else each row equal to
/// the snapshot's row of its id, else the ids and names a row shares with it. The values stay as they were read;
/// only their storage is shared, so that the rows kept beside an open space cost little more than their indexes.
/// Works on values only: call it on the worker that read the rows.
void shareCanvasRowsWithSnapshot(CanvasUndoSnapshot &rows, const CanvasSnapshot &snapshot);

/// The space's canvas rows as the row cache reads them in full (the undo capture's `createdAt` left empty), sharing
/// their storage with `sharingWith` as `shareCanvasRowsWithSnapshot` does. Runs on a worker. Throws the database's
/// errors.
CanvasUndoSnapshot readCanvasRowsSharingWith(DatabaseQueue &db, const QString &sessionId,
                                             const CanvasSnapshot &sharingWith);

} // namespace zelvo
