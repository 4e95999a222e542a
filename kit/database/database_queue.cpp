#include "kit/database/database_queue.h"

#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_stamp.h"
#include "kit/database/statement_cache.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

namespace zelvo {

namespace {

void execOrThrow(sqlite3 *handle, const char *sql)
{
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                            QString::fromUtf8(sql));
}

/// The connection's journal mode in lower case ("wal", "delete", "memory", …).
QString journalMode(sqlite3 *handle, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                            QString::fromUtf8(sql));
    QString mode;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        mode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))).toLower();
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                            QString::fromUtf8(sql));
    return mode;
}

sqlite3 *openHandle(const QString &path, const DatabaseQueue::Options &options)
{
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!options.readOnly && options.createIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    // The queue's own lock serializes every use of the connection.
    flags |= SQLITE_OPEN_NOMUTEX;
    sqlite3 *handle = nullptr;
    const QByteArray encoded = path == QLatin1String(":memory:") ? path.toUtf8() : QFile::encodeName(path);
    if (sqlite3_open_v2(encoded.constData(), &handle, flags, nullptr) != SQLITE_OK) {
        const int code = handle ? sqlite3_extended_errcode(handle) : SQLITE_CANTOPEN;
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("cannot open");
        sqlite3_close_v2(handle);
        throw DatabaseError(code, QStringLiteral("cannot open database %1: %2").arg(path, message));
    }
    sqlite3_extended_result_codes(handle, 1);
    // Another process (kitctl beside the application) may hold the database for a moment: wait for it a while
    // before failing.
    sqlite3_busy_timeout(handle, int(options.busyTimeout.count()));
    try {
        execOrThrow(handle, options.foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
        // Room for the pages of one large transaction (a space made from 100,000 files): with SQLite's default of
        // 2 MiB it spills pages to disk and reads them back, and grows slower than linearly. Taken only as used.
        execOrThrow(handle, "PRAGMA cache_size = -65536");
        // A statement that changes many rows inside a larger transaction keeps its undo pages (the statement
        // journal) in memory instead of a temporary file on disk; so do temporary tables and sorts.
        execOrThrow(handle, "PRAGMA temp_store = MEMORY");
        // SQLite reads the file lazily; touch the schema now so that a file that is not a database fails here.
        execOrThrow(handle, "SELECT count(*) FROM sqlite_master");
    } catch (const DatabaseError &error) {
        sqlite3_close_v2(handle);
        throw DatabaseError(error.code(), QStringLiteral("cannot open database %1: %2").arg(path, error.message()));
    }
    return handle;
}

/// The connection's page cache setting as "PRAGMA cache_size" reports it (negative: KiB; positive: pages).
std::optional<qint64> cacheSizeSetting(sqlite3 *handle)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA cache_size", -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<qint64> size;
    if (sqlite3_step(statement) == SQLITE_ROW)
        size = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return size;
}

thread_local int t_singlePassReads = 0;

} // namespace

DatabaseQueue::SinglePassReads::SinglePassReads()
{
    ++t_singlePassReads;
}

DatabaseQueue::SinglePassReads::~SinglePassReads()
{
    Q_ASSERT(t_singlePassReads > 0);
    --t_singlePassReads;
}

bool DatabaseQueue::SinglePassReads::active()
{
    return t_singlePassReads > 0;
}

void DatabaseQueue::runSinglePassRead(const std::function<void()> &body)
{
    const std::optional<qint64> setting =
        m_inMemory || !SinglePassReads::active() ? std::nullopt : cacheSizeSetting(m_handle);
    if (!setting || *setting == -kSinglePassCacheKiB) {
        body();
        return;
    }
    const QByteArray small = "PRAGMA cache_size = -" + QByteArray::number(kSinglePassCacheKiB);
    execOrThrow(m_handle, small.constData());
    struct RestoreSetting
    {
        sqlite3 *handle;
        QByteArray statement;
        // Cannot fail outside a transaction on an open connection; if it did, the cache would only be smaller.
        ~RestoreSetting() { sqlite3_exec(handle, statement.constData(), nullptr, nullptr, nullptr); }
    } restore{m_handle, "PRAGMA cache_size = " + QByteArray::number(*setting)};
    body();
}

qint64 DatabaseQueue::pageCacheBytes(sqlite3 *handle)
{
    int used = 0;
    int highest = 0;
    if (sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) != SQLITE_OK)
        return 0;
    return used;
}

void DatabaseQueue::shrinkPageCacheAfterBulkWork()
{
    // An in-memory database lives in its page cache: there is nothing to free.
    if (m_inMemory || sqlite3_get_autocommit(m_handle) == 0 || pageCacheBytes(m_handle) <= kPageCacheShrinkAboveBytes)
        return;
    // Frees every page no statement holds (none, between transactions); the connection's setting stays, so the next
    // large transaction has its room again.
    sqlite3_db_release_memory(m_handle);
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::open(const QString &path, Options options)
{
    sqlite3 *handle = openHandle(path, options);
    std::shared_ptr<DatabaseQueue> queue(new DatabaseQueue(handle, path, options));
    // A file that keeps a write-ahead log already (another connection switched it) lets this one relax its commits
    // too. Asking does not write.
    queue->m_writeAheadLog = journalMode(handle, "PRAGMA journal_mode") == QLatin1String("wal");
    if (queue->m_writeAheadLog)
        execOrThrow(handle, "PRAGMA synchronous = FULL");
    return queue;
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::openInMemory()
{
    return open(QStringLiteral(":memory:"), Options{});
}

DatabaseQueue::DatabaseQueue(sqlite3 *handle, QString path, Options options)
    : m_handle(handle)
    , m_statements(std::make_unique<StatementCache>(handle))
    , m_path(std::move(path))
    , m_options(options)
{
    const char *file = sqlite3_db_filename(handle, "main");
    m_inMemory = !file || !*file;
}

DatabaseQueue::~DatabaseQueue()
{
    DatabaseStampSteps::forget(this);
    m_statements.reset();
    sqlite3_close_v2(m_handle);
}

void DatabaseQueue::applyDurability(Durability durability)
{
    const Durability wanted = m_writeAheadLog ? durability : Durability::Full;
    if (wanted == m_durability)
        return;
    // In WAL mode NORMAL syncs the log only at checkpoints; the database stays consistent either way.
    execOrThrow(m_handle, wanted == Durability::Full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    m_durability = wanted;
}

bool DatabaseQueue::useWriteAheadLog()
{
    if (m_options.readOnly || m_path == QLatin1String(":memory:"))
        return false;
    perform(Mode::Plain, [&](Database &) {
        m_writeAheadLog = journalMode(m_handle, "PRAGMA journal_mode = WAL") == QLatin1String("wal");
        if (m_writeAheadLog)
            execOrThrow(m_handle, "PRAGMA synchronous = FULL");
        m_durability = Durability::Full;
    });
    return m_writeAheadLog;
}

std::optional<DatabaseQueue::CheckpointFrames> DatabaseQueue::checkpointAside() const
{
    if (m_options.readOnly || m_path == QLatin1String(":memory:"))
        return std::nullopt;
    // Never creates the file: a database removed meanwhile is nothing to copy back into. Opening reads the schema,
    // which opens the log (a connection that has read nothing may not know of one yet).
    Options options = m_options;
    options.createIfMissing = false;
    sqlite3 *handle = openHandle(m_path, options);
    struct CloseHandle
    {
        sqlite3 *handle;
        ~CloseHandle() { sqlite3_close_v2(handle); }
    } closeAfter{handle};
    // The database file is synced before the log may be started over, whatever this build's default is.
    execOrThrow(handle, "PRAGMA synchronous = FULL");
    if (journalMode(handle, "PRAGMA journal_mode") != QLatin1String("wal"))
        return std::nullopt;
    CheckpointFrames frames;
    const int rc = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &frames.inLog, &frames.copied);
    if (rc == SQLITE_BUSY) {
        frames = CheckpointFrames{0, 0, true};
        return frames;
    }
    if (rc != SQLITE_OK)
        throw DatabaseError(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)),
                            QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    return frames;
}

namespace {

/// A call made from inside one of the queue's own calls would wait for itself.
void refuseReentry(const std::atomic<std::thread::id> &owner)
{
    if (owner == std::this_thread::get_id())
        throw DatabaseError(-1, QStringLiteral("the database queue was used again from inside one of its own calls"));
}

/// Marks the calling thread as the one holding the connection while it is in scope.
struct HeldBy
{
    explicit HeldBy(std::atomic<std::thread::id> &owner) : owner(owner) { owner = std::this_thread::get_id(); }
    ~HeldBy() { owner = std::thread::id(); }
    HeldBy(const HeldBy &) = delete;
    HeldBy &operator=(const HeldBy &) = delete;
    std::atomic<std::thread::id> &owner;
};

} // namespace

bool DatabaseQueue::tryPerformSettings(const std::function<void(Database &)> &body)
{
    refuseReentry(m_owner);
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    const HeldBy held(m_owner);
    Database db(m_handle, m_statements.get());
    body(db);
    return true;
}

void DatabaseQueue::perform(Mode mode, const std::function<void(Database &)> &body, Durability durability)
{
    refuseReentry(m_owner);
    std::lock_guard lock(m_mutex);
    const HeldBy held(m_owner);

    Database db(m_handle, m_statements.get());
    // Reads and settings commit nothing; writes and plain calls (migrations) get what they ask for, plain calls always
    // full.
    if (mode != Mode::Read && mode != Mode::Settings)
        applyDurability(mode == Mode::Write ? durability : Durability::Full);
    if (mode == Mode::Settings) {
        body(db);
        return;
    }
    if (mode == Mode::Plain) {
        // Pragmas and migrations may change the schema; SQLite would prepare the kept statements again, but a
        // statement of a dropped table must not linger.
        struct ClearStatements
        {
            StatementCache &cache;
            ~ClearStatements() { cache.clear(); }
        } clearAfter{*m_statements};
        body(db);
        shrinkPageCacheAfterBulkWork();
        return;
    }
    const auto transaction = [&] {
        execOrThrow(m_handle, mode == Mode::Read ? "BEGIN DEFERRED TRANSACTION" : "BEGIN IMMEDIATE TRANSACTION");
        try {
            body(db);
            execOrThrow(m_handle, "COMMIT TRANSACTION");
        } catch (...) {
            // SQLite may already have rolled back on its own (a failed COMMIT, some I/O errors).
            if (sqlite3_get_autocommit(m_handle) == 0)
                sqlite3_exec(m_handle, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            shrinkPageCacheAfterBulkWork();
            throw;
        }
        shrinkPageCacheAfterBulkWork();
    };
    if (mode == Mode::Read)
        runSinglePassRead(transaction);
    else
        transaction();
}

void DatabaseQueue::backup(const QString &destinationPath)
{
    perform(Mode::Plain, [&](Database &) {
        sqlite3 *destination = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(destinationPath).constData(), &destination,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            const QString message = destination ? QString::fromUtf8(sqlite3_errmsg(destination))
                                                 : QStringLiteral("cannot open");
            const int code = destination ? sqlite3_extended_errcode(destination) : SQLITE_CANTOPEN;
            sqlite3_close_v2(destination);
            throw DatabaseError(code, QStringLiteral("cannot open backup file %1: %2").arg(destinationPath, message));
        }
        sqlite3_backup *backup = sqlite3_backup_init(destination, "main", m_handle, "main");
        if (!backup) {
            const int code = sqlite3_extended_errcode(destination);
            const QString message = QString::fromUtf8(sqlite3_errmsg(destination));
            sqlite3_close_v2(destination);
            throw DatabaseError(code, QStringLiteral("cannot start backup to %1: %2").arg(destinationPath, message));
        }
        const int stepResult = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        int code = sqlite3_extended_errcode(destination);
        QString message = QString::fromUtf8(sqlite3_errmsg(destination));
        // The pages carry the source's journal mode: a copy of a database with a write-ahead log would make "-wal"
        // and "-shm" files wherever it is opened, even read-only. Turned back here, while the copy is still ours.
        bool selfContained = true;
        if (stepResult == SQLITE_DONE) {
            try {
                selfContained = journalMode(destination, "PRAGMA journal_mode = DELETE") == QLatin1String("delete");
            } catch (const DatabaseError &error) {
                selfContained = false;
                code = error.code();
            }
            if (!selfContained) {
                message = QStringLiteral("the copy keeps a write-ahead log");
                code = code == SQLITE_OK ? -1 : code;
            }
        }
        const int closeResult = sqlite3_close(destination);
        if (stepResult != SQLITE_DONE)
            throw DatabaseError(stepResult, QStringLiteral("backup to %1 failed: %2").arg(destinationPath, message));
        if (!selfContained)
            throw DatabaseError(code, QStringLiteral("backup to %1 failed: %2").arg(destinationPath, message));
        if (closeResult != SQLITE_OK)
            throw DatabaseError(code, QStringLiteral("cannot close backup file %1").arg(destinationPath));
    });
}

} // namespace zelvo
