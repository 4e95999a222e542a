#pragma once

#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/snapshot_reload.h"

#include <QString>

class QThreadPool;

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;
struct CanvasSnapshot;
struct CanvasUndoSnapshot;

/// What a worker reads after an edit's writes, so that the GUI thread reads and compares nothing: the snapshot to
/// publish and the canvas rows the next edit starts from, both read between two equal stamps as a reload reads
/// them, and what the snapshot changes against the published one.
struct SettledCanvasRead
{
    LoadedSnapshot loaded;
    /// None when `readRows` found none or the space changed between the stamps.
    std::shared_ptr<CanvasRowCache::ReadAhead> rows;
};

/// The one thread that the writes of edits run on off the GUI thread, so that they land in the order they were
/// started.
QThreadPool &canvasEditWritePool();

/// Reads on the calling worker; a failure to read the snapshot (or one `readRows` throws) is thrown.
SettledCanvasRead readSettledCanvas(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, qint64 basis,
                                    const CanvasSnapshot &published,
                                    const std::function<std::optional<CanvasUndoSnapshot>()> &readRows);
/// `readSettledCanvas` with the space's canvas rows read in full, for a worker whose edit has just written: none when
/// it failed (logged), and the GUI thread then reads the snapshot itself.
std::optional<SettledCanvasRead> readSettledCanvasAfterWrite(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QString &sessionId, qint64 basis,
                                                             const CanvasSnapshot &published);

} // namespace zelvo
