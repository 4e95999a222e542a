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
    // Kept until the process ends, never destroyed: a thread still writing as the process exits (a watcher's
    // check) may note a step after the static objects are gone.
    static auto *steps = new NotedSteps;
    return *steps;
}

} // namespace

void DatabaseStampSteps::note(const DatabaseQueue &db, const DatabaseStampStep &step)
{
    if (step.from == step.to)
        return;
    NotedSteps &steps = notedSteps();
    const std::lock_guard lock(steps.mutex);
    std::deque<DatabaseStampStep> &kept = steps.byQueue[&db];
    // Nothing was written between the latest step's end and this one's start: the two make one run.
    if (!kept.empty() && kept.back().to == step.from) {
        kept.back().to = step.to;
        return;
    }
    kept.push_back(step);
    while (kept.size() > size_t(keptSteps))
        kept.pop_front();
}

void DatabaseStampSteps::noteSince(const DatabaseQueue &db, Database &database,
                                   const std::optional<DatabaseStamp> &from)
{
    if (!from)
        return;
    if (const std::optional<DatabaseStamp> to = DatabaseStamp::of(database))
        note(db, {*from, *to});
}

namespace {

/// Whether `stamp` is one a run of joined steps passed through. Each step is read inside one write transaction of the
/// queue's connection, where "data_version" stands still, and joined steps follow each other with nothing written
/// between: the whole run has one data version, and the connection's changes count climbs through it. A stamp seen
/// outside a transaction at that data version with a count inside the run's was seen between two of its steps (the
/// count never goes back, and any other write on the connection would have moved it outside the run's).
bool passedThrough(const DatabaseStampStep &run, const DatabaseStamp &stamp)
{
    return stamp.dataVersion == run.from.dataVersion && run.from.dataVersion == run.to.dataVersion
        && run.from.changes <= stamp.changes && stamp.changes < run.to.changes;
}

} // namespace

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
        if (step.from == from || passedThrough(step, from)) {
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
