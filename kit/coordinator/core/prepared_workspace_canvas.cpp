#include "kit/coordinator/core/prepared_workspace_canvas.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

namespace zelvo {

bool PreparedWorkspaceCanvas::matches(const DatabaseQueue *db, const QString &otherSessionId) const
{
    return database.get() == db && sessionId == otherSessionId;
}

bool PreparedWorkspaceCanvas::isCurrent(const std::shared_ptr<DatabaseQueue> &db, const QString &otherSessionId) const
{
    return freshness(db, otherSessionId) == Freshness::Current;
}

PreparedWorkspaceCanvas::Freshness PreparedWorkspaceCanvas::freshness(const std::shared_ptr<DatabaseQueue> &db,
                                                                      const QString &otherSessionId) const
{
    if (!db || !matches(db.get(), otherSessionId) || !stamp)
        return Freshness::Stale;
    if (!standsInWhenStale) {
        const std::optional<DatabaseStamp> fresh = DatabaseStamp::read(*db);
        return fresh && *fresh == *stamp ? Freshness::Current : Freshness::Stale;
    }
    // A canvas that stands in when stale is not waited for: while a worker holds the connection it stands in, shown
    // as read, and its stamp is checked on a worker. A stamp that was read and differs (or a failed read) is stale.
    std::optional<std::optional<DatabaseStamp>> fresh;
    try {
        fresh = db->inDatabaseKeepingStatementsIfFree([](Database &database) { return DatabaseStamp::of(database); });
    } catch (const std::exception &) {
        return Freshness::Stale;
    }
    if (!fresh)
        return Freshness::Unchecked;
    return *fresh && **fresh == *stamp ? Freshness::Current : Freshness::Stale;
}

std::optional<CanvasSnapshot> PreparedWorkspaceCanvas::currentSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                                       const QString &otherSessionId) const
{
    if (!isCurrent(db, otherSessionId))
        return std::nullopt;
    return snapshot;
}

} // namespace zelvo
