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
        return db.inDatabase([](Database &database) { return of(database); });
    } catch (const std::exception &) {
        // A stamp that cannot be read only means "unknown": callers then reload instead of trusting a snapshot.
        return std::nullopt;
    }
}

} // namespace zelvo
