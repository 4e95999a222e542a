#pragma once

#include "kit/database/database_migrator.h"
#include "kit/database/recovery_copies.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {
class Database;
class DatabaseQueue;
} // namespace zelvo

namespace zelvo::DatabaseManager {

/// File name of the database inside the data folder.
inline constexpr const char *kDatabaseFileName = "db.sqlite";

/// The data folder inside the given Application Support folder, created (mode 0700) on demand; a legacy folder is
/// moved to it once. Throws `std::filesystem::filesystem_error`.
QString resolveDataDirectory(const QString &appSupport);

/// Creates `folder` (mode 0700) with its parents unless it is a folder already. Throws
/// `std::filesystem::filesystem_error`, also when the path is taken by something that is not a folder.
void makePrivateFolder(const QString &folder);

/// What start-up does with a data folder: creates it if need be (`makePrivateFolder`) and opens its "db.sqlite"
/// through `makeQueue`, so that an empty folder gets a new database.
std::shared_ptr<DatabaseQueue> makeQueueInDataFolder(const QString &dataFolder);

/// Opens "db.sqlite" of the application's data folder through `makeQueueInDataFolder`.
std::shared_ptr<DatabaseQueue> makeDefaultQueue();

/// Opens the database file (creating it, mode 0600, when missing), checks it with "PRAGMA quick_check" before
/// anything is written (a damaged file, or one that is no database, throws `StartupError::damagedDatabase` and is
/// left as it was) and brings it to the current schema: orphans are
/// repaired behind a recovery copy, each destructive migration still to run gets its recovery copy first, then every
/// migration runs. Throws `StartupError`, or the underlying error where no recovery point is involved.
/// The replacements are for tests; the application passes neither.
std::shared_ptr<DatabaseQueue> makeQueue(const QString &databasePath,
                                         const BackupValidator &backupValidatorForTesting = {},
                                         const std::optional<DatabaseMigrator> &migratorForTesting = std::nullopt);

/// Refuses, before anything is written, a database that is not ours to open: an SQLite file with tables but no
/// migration record (another application's; `StartupError::foreignDatabase`), or one that records migrations this
/// version does not know (a newer version's; `DatabaseError`). Only an empty file or one without tables counts as
/// new. `makeQueue` runs it; every other way of opening an existing database must too.
void refuseUnusableDatabase(Database &db, const QString &databasePath, const DatabaseMigrator &migrator);

/// Sets SQLite up for this process before anything opens a database: its memory statistics, which nothing reads, are
/// off, so that its allocations take no global lock; its default VFS becomes `WalFrameJoiningVfs` over the system's,
/// which writes each write-ahead log frame with one call. The application, kitctl and every test executable call it
/// first thing, so that figures measured through kitctl are the application's.
void configureSqliteForProcess();

/// Switches a database at the current schema to a write-ahead log, as start-up does once it has opened and migrated
/// it; a file system without one only costs speed, so a refusal is logged, not thrown. Every way of opening the
/// application's database for use (kitctl too) calls it, so figures measured through any of them are the same.
void useWriteAheadLogOnceOpened(DatabaseQueue &queue, const QString &databasePath);

/// A new in-memory database with every migration applied; no repair and no copies.
std::shared_ptr<DatabaseQueue> makeInMemoryQueue();

} // namespace zelvo::DatabaseManager
