#include "kit/database/database_stamp.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <sqlite3.h>

#include <exception>

namespace zelvo {

std::optional<DatabaseStamp> DatabaseStamp::of(Database &database)
{
    const std::optional<SqlValue> version = database.fetchScalar(QStringLiteral("PRAGMA data_version"));
    if (!version)
        return std::nullopt;
    return DatabaseStamp{sqlite3_total_changes64(database.handle()), version->toInt64()};
}

std::optional<DatabaseStamp> DatabaseStamp::read(DatabaseQueue &db)
{
    try {
        // Reading the stamp changes no schema: the connection's prepared statements are kept, so that the edit that
        // asks for it does not prepare its statements again.
        return db.inDatabaseKeepingStatements([](Database &database) { return of(database); });
    } catch (const std::exception &) {
        // A stamp that cannot be read only means "unknown": callers then reload instead of trusting a snapshot.
        return std::nullopt;
    }
}

} // namespace zelvo
