#pragma once

// The canvas rows kept for the next edit, read on a worker, holding no texts of their own where the published
// snapshot already holds them.

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/session_coordinator_types.h"

#include <QString>

namespace zelvo {

class DatabaseQueue;

/// The space's canvas rows as the row cache reads them in full (the undo capture's `createdAt` left empty), holding
/// the storage of `sharingWith`'s rows wherever they hold the same values: a whole list when the snapshot holds that
/// very list, else each row equal to the snapshot's row of its id, else the ids and names a row has in common with
/// it. The values stay as they were read; only their storage is shared, so that the rows kept beside an open space
/// cost little more than their indexes. Runs on a worker. Throws the database's errors.
CanvasUndoSnapshot readCanvasRowsSharingWith(DatabaseQueue &db, const QString &sessionId,
                                             const CanvasSnapshot &sharingWith);

} // namespace zelvo
