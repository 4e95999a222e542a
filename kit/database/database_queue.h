#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

struct sqlite3;

namespace zelvo {

class Database;
class StatementCache;

/// The serialized database queue: one SQLite connection behind one lock. Every use goes through `read`, `write` or
/// `inDatabase`, which run their function with exclusive access to the connection. A read runs in a deferred
/// transaction, a write in an immediate one; both commit when the function returns and roll back when it throws.
/// Calling the queue again from inside one of its own functions is an error, not a deadlock.
class DatabaseQueue final
{
public:
    struct Options
    {
        bool readOnly = false;
        bool foreignKeys = true;
        bool createIfMissing = true;
        /// How long a statement waits for another connection (another process) to release the database before it
        /// fails with "database is locked".
        std::chrono::milliseconds busyTimeout{5000};
    };

    /// How far a write transaction's commit must reach before the call returns. `Full` syncs the commit to disk;
    /// `Relaxed` (with a write-ahead log only) leaves it in the log for the next sync: a crash of the process keeps
    /// it, a power cut may take back the last such commits but never tears the database. Without a write-ahead log
    /// every commit is `Full`.
    enum class Durability { Full, Relaxed };

    /// Opens (and, unless read-only or told otherwise, creates) the database file. Throws `DatabaseError`.
    static std::shared_ptr<DatabaseQueue> open(const QString &path, Options options);
    static std::shared_ptr<DatabaseQueue> open(const QString &path) { return open(path, Options{}); }
    /// A private in-memory database with the default settings.
    static std::shared_ptr<DatabaseQueue> openInMemory();

    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    /// The file's path, or ":memory:".
    const QString &path() const { return m_path; }
    bool isReadOnly() const { return m_options.readOnly; }

    template<typename F>
    auto read(F &&function) -> std::invoke_result_t<F, Database &>
    {
        return run(Mode::Read, std::forward<F>(function));
    }

    template<typename F>
    auto write(F &&function) -> std::invoke_result_t<F, Database &>
    {
        return run(Mode::Write, std::forward<F>(function));
    }

    template<typename F>
    auto write(F &&function, Durability durability) -> std::invoke_result_t<F, Database &>
    {
        return run(Mode::Write, std::forward<F>(function), durability);
    }

    /// Runs the function on the connection without opening a transaction (pragmas, the migrator).
    template<typename F>
    auto inDatabase(F &&function) -> std::invoke_result_t<F, Database &>
    {
        return run(Mode::Plain, std::forward<F>(function));
    }

    /// As `inDatabase`, for settings of the connection that leave the schema alone (the page cache, where temporary
    /// data goes, the automatic checkpoint): the prepared statements are kept, so the statements run after it are
    /// not prepared again.
    template<typename F>
    auto inDatabaseKeepingStatements(F &&function) -> std::invoke_result_t<F, Database &>
    {
        return run(Mode::Settings, std::forward<F>(function));
    }

    /// As `inDatabaseKeepingStatements`, only while no other call holds the connection: nothing, with `function` not
    /// run, when one does. For a caller that must not wait for another thread's transaction (the GUI thread).
    template<typename F>
    auto inDatabaseKeepingStatementsIfFree(F &&function) -> std::optional<std::invoke_result_t<F, Database &>>
    {
        std::optional<std::invoke_result_t<F, Database &>> result;
        tryPerformSettings([&](Database &db) { result.emplace(function(db)); });
        return result;
    }

    /// Copies the whole database into the file at `destinationPath` with SQLite's online backup, replacing what that
    /// file holds. Throws `DatabaseError`.
    /// The copy is a database file of its own in rollback-journal mode: it needs no "-wal" or "-shm" file beside it
    /// and opens read-only without making any.
    void backup(const QString &destinationPath);

    /// Switches a file database to a write-ahead log ("journal_mode=WAL"): readers no longer wait for a writer and
    /// a commit costs one sync of the log. The mode is stored in the file, so every later connection uses it; the
    /// "-wal" and "-shm" files beside the database belong to it. Call it only once the file is known to be ours (it
    /// writes to the file). False when the file system or the connection cannot have one (the connection then keeps
    /// its rollback journal). Throws `DatabaseError`.
    bool useWriteAheadLog();
    /// True once the connection's database keeps a write-ahead log.
    bool hasWriteAheadLog() const { return m_writeAheadLog; }

    /// What `checkpointAside` found in the log: its frames, and how many of them are now in the database file.
    struct CheckpointFrames
    {
        int inLog = 0;
        int copied = 0;
        /// Another connection was copying the log at that moment (it copies what this one would have): nothing done.
        bool othersCheckpoint = false;
    };
    /// Copies the write-ahead log back into the database file (a passive checkpoint, which syncs the file before the
    /// log may be reused) through a connection of its own, without this queue's lock: its calls go on meanwhile, from
    /// any thread. Frames a reader still needs stay in the log for a later checkpoint; nothing waits for a reader or
    /// a writer. Nothing (and nothing done) for an in-memory or read-only database or one without a write-ahead log.
    /// Throws `DatabaseError`.
    std::optional<CheckpointFrames> checkpointAside() const;

    /// The page cache is kept small between transactions: a transaction may fill it up to the connection's setting
    /// (a whole space is read or written in one), but once it ends a cache larger than this is emptied. An open
    /// space would otherwise keep every page its opening read for as long as the connection lives; later edits touch
    /// a few pages each, and pages read again come from the system's file cache. Smaller caches are kept warm.
    static constexpr qint64 kPageCacheShrinkAboveBytes = qint64(4) << 20;
    /// The bytes the connection's page cache holds now.
    static qint64 pageCacheBytes(sqlite3 *handle);

    /// While one lives on a thread, the reads that thread makes through any file queue read a whole space page by
    /// page, once: they run with a page cache of `kSinglePassCacheKiB`, whose pages are taken again for the next ones
    /// read, where a cache with room for all of them would allocate each page anew among the records being decoded
    /// (and freed afterwards, those pages leave the heap in holes that no trim gives back). The connection's own
    /// setting is put back when each read ends. Nests; reads only (writes keep their room).
    class SinglePassReads final
    {
    public:
        SinglePassReads();
        ~SinglePassReads();
        SinglePassReads(const SinglePassReads &) = delete;
        SinglePassReads &operator=(const SinglePassReads &) = delete;
        /// True while one lives on the calling thread.
        static bool active();
    };
    static constexpr int kSinglePassCacheKiB = 2048;

private:
    enum class Mode { Read, Write, Plain, Settings };

    /// Runs `body` with the page cache of a single-pass read when the calling thread asks for one (see
    /// `SinglePassReads`), giving the connection's setting back after it.
    void runSinglePassRead(const std::function<void()> &body);
    /// Empties the page cache after a transaction that left it large (see `kPageCacheShrinkAboveBytes`).
    void shrinkPageCacheAfterBulkWork();

    DatabaseQueue(sqlite3 *handle, QString path, Options options);

    void perform(Mode mode, const std::function<void(Database &)> &body, Durability durability = Durability::Full);
    /// Runs `body` as a settings call when the connection is free now; whether it ran.
    bool tryPerformSettings(const std::function<void(Database &)> &body);
    /// Sets "PRAGMA synchronous" for what comes next, when it differs from the connection's setting.
    void applyDurability(Durability durability);

    template<typename F>
    auto run(Mode mode, F &&function, Durability durability = Durability::Full) -> std::invoke_result_t<F, Database &>
    {
        using Result = std::invoke_result_t<F, Database &>;
        if constexpr (std::is_void_v<Result>) {
            perform(mode, [&](Database &db) { function(db); }, durability);
        } else {
            std::optional<Result> result;
            perform(mode, [&](Database &db) { result.emplace(function(db)); }, durability);
            return std::move(*result);
        }
    }

    sqlite3 *m_handle;
    /// Prepared statements of the connection; dropped after `inDatabase` calls, which may change the schema.
    std::unique_ptr<StatementCache> m_statements;
    QString m_path;
    Options m_options;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner;
    bool m_writeAheadLog = false;
    /// An in-memory (or temporary) database, which has no file behind its pages.
    bool m_inMemory = false;
    /// The connection's "PRAGMA synchronous", as last set by the queue.
    Durability m_durability = Durability::Full;
};

} // namespace zelvo
