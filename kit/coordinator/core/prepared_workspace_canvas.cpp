#include "kit/coordinator/core/prepared_workspace_canvas.h"

#include "kit/database/database_queue.h"

namespace zelvo {

bool PreparedWorkspaceCanvas::matches(const DatabaseQueue *db, const QString &otherSessionId) const
{
    return database.get() == db && sessionId == otherSessionId;
}

bool PreparedWorkspaceCanvas::isCurrent(const std::shared_ptr<DatabaseQueue> &db, const QString &otherSessionId) const
{
    if (!db || !matches(db.get(), otherSessionId) || !stamp)
        return false;
    // A canvas that stands in when stale is not waited for: while a worker holds the connection it is taken for
    // stale, shown as read, and read again on a worker.
    const std::optional<DatabaseStamp> fresh =
        standsInWhenStale ? DatabaseStamp::readIfFree(*db) : DatabaseStamp::read(*db);
    return fresh && *fresh == *stamp;
}

std::optional<CanvasSnapshot> PreparedWorkspaceCanvas::currentSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                                       const QString &otherSessionId) const
{
    if (!isCurrent(db, otherSessionId))
        return std::nullopt;
    return snapshot;
}

} // namespace zelvo
