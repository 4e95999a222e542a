#pragma once

// Laying out again, off the GUI thread, the groups whose cards show files that changed on disk.

#include "kit/canvas_model/canvas_snapshot.h"

#include <QSet>
#include <QString>

#include <memory>

namespace zelvo {

class DatabaseQueue;

namespace ChangedRefReflow {

enum class Outcome {
    /// No card of the changed references sits in a group: nothing written.
    NothingToReflow,
    /// The groups, then their parents, were laid out again and written in one transaction.
    Written,
    /// Every attempt met a write made between its read and its own write: nothing written.
    Raced,
    /// A read or the write failed (logged): nothing written.
    Failed,
};

/// Reads the space's groups and cards, fits every group holding a card of `changedRefIds` (arranging it when its
/// arrangement is automatic), then the parents those groups had in `snapshot` that still stand, and writes all of it
/// only while nothing was written since the read; a read overtaken by a write is made again, `attempts` times at
/// most. References and shown groups come from `snapshot`, the one published with the changed references. Blocks:
/// run on a worker.
Outcome run(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const CanvasSnapshot &snapshot,
            const QSet<QString> &changedRefIds, int attempts = 3);

} // namespace ChangedRefReflow
} // namespace zelvo
