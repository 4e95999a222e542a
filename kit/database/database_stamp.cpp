#include "kit/database/database_stamp.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <sqlite3.h>

#include <QHash>

#include <deque>
#include <exception>
#include <mutex>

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

namespace {

struct NotedSteps
{
    std::mutex mutex;
    QHash<const DatabaseQueue *, std::deque<DatabaseStampStep>> byQueue;
};

NotedSteps &notedSteps()
{
    static NotedSteps steps;
    return steps;
}

} // namespace

void DatabaseStampSteps::note(const DatabaseQueue &db, const DatabaseStampStep &step)
{
    NotedSteps &steps = notedSteps();
    const std::lock_guard lock(steps.mutex);
    std::deque<DatabaseStampStep> &kept = steps.byQueue[&db];
    kept.push_back(step);
    while (kept.size() > size_t(keptSteps))
        kept.pop_front();
}

bool DatabaseStampSteps::lead(const DatabaseQueue &db, DatabaseStamp from, const DatabaseStamp &to)
{
    if (from == to)
        return true;
    NotedSteps &steps = notedSteps();
    const std::lock_guard lock(steps.mutex);
    const auto found = steps.byQueue.constFind(&db);
    if (found == steps.byQueue.cend())
        return false;
    // Steps are noted in the order their writes committed; each one followed is taken once, so the walk ends.
    for (const DatabaseStampStep &step : *found) {
        if (step.from == from) {
            from = step.to;
            if (from == to)
                return true;
        }
    }
    return false;
}

void DatabaseStampSteps::forget(const DatabaseQueue *db)
{
    NotedSteps &steps = notedSteps();
    const std::lock_guard lock(steps.mutex);
    steps.byQueue.remove(db);
}

} // namespace zelvo
