#pragma once

#include <QtGlobal>

#include <optional>

namespace zelvo {

class Database;
class DatabaseQueue;

/// The pair that tells whether the database was written between two moments: the writer connection's total count
/// of changed rows and "PRAGMA data_version". Read outside any transaction, or inside the caller's own write
/// transaction (a connection's own commits never move its "data_version"; its changes count moves with each row).
struct DatabaseStamp
{
    qint64 changes = 0;
    qint64 dataVersion = 0;

    /// Nothing when the pragma yields no row or the read fails.
    static std::optional<DatabaseStamp> read(DatabaseQueue &db);
    /// The same on a connection the caller holds, outside any transaction or inside its own write transaction.
    /// Throws the database's errors.
    static std::optional<DatabaseStamp> of(Database &database);

    friend bool operator==(const DatabaseStamp &, const DatabaseStamp &) = default;
};

/// How one write transaction moved the stamp: read with the connection held, before its first change and after its
/// last, so that nothing else was written in between.
struct DatabaseStampStep
{
    DatabaseStamp from;
    DatabaseStamp to;
};

/// The steps of writes known to touch none of the canvas's tables (a space's stored viewport, the file references'
/// checks against the disk), by queue: a cache of those tables kept at a step's start may take its end as its own
/// instead of reading everything again. A step that starts where the latest one ended is joined to it, so that a
/// long run of such writes (a check of every file of a space) takes one place; a stamp any of the joined steps
/// passed through leads to the run's end as well. A few of the latest runs are kept for each queue; the queue's steps
/// go with it. Any thread.
class DatabaseStampSteps final
{
public:
    DatabaseStampSteps() = delete;

    static void note(const DatabaseQueue &db, const DatabaseStampStep &step);
    /// Notes the step of a write made on `database`, the connection of `db` held by the caller inside its write
    /// transaction, from `from` (read with `DatabaseStamp::of` before the write's first change) to now. Nothing when
    /// `from` is none or the stamp cannot be read. Throws the database's errors.
    static void noteSince(const DatabaseQueue &db, Database &database, const std::optional<DatabaseStamp> &from);
    /// Whether noted steps of `db` lead from `from` to `to`, one after another (true when the two are the same).
    static bool lead(const DatabaseQueue &db, DatabaseStamp from, const DatabaseStamp &to);
    /// Drops the queue's steps (as it closes: a later queue may come at the same address).
    static void forget(const DatabaseQueue *db);
    /// How many runs of joined steps are kept for one queue at most.
    static constexpr int keptSteps = 16;
};

} // namespace zelvo
