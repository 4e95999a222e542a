#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zelvo {
class Clock;
class Database;
class DatabaseQueue;
} // namespace zelvo

namespace zelvo::DatabaseManager {

/// Answers whether the recovery copy at the given path may be relied on; may throw when the copy cannot be read.
using BackupValidator = std::function<bool(const QString &copyPath)>;

/// A migration that changes or rebuilds stored rows, and before which a recovery copy is frozen.
struct DestructiveMigration
{
    QString id;
    int freezeVersion = 0; ///< the copy is taken once "v" + this number has been applied
    QString backupPrefix;
    QString logTag;

    friend bool operator==(const DestructiveMigration &, const DestructiveMigration &) = default;
};

/// The destructive migrations in the order the opener handles them: "v15", "v16", "v29".
const std::vector<DestructiveMigration> &destructiveMigrations();

/// A fresh copy file name: prefix + the clock's milliseconds since 1970 + "-" + 8 lower-case hex digits + ".sqlite".
QString newRecoveryCopyName(const QString &prefix, const Clock &clock);
/// `newRecoveryCopyName` with the system clock.
QString newRecoveryCopyName(const QString &prefix);

/// Makes sure a valid, read-only copy of the database frozen just before `migration` lies beside the database,
/// reusing the oldest valid one or writing a new one. Returns its path. The database must already be migrated up to
/// the freeze version. Throws `StartupError` or the underlying error.
QString prepareBackupIfNeeded(const DestructiveMigration &migration, DatabaseQueue &source,
                              const QString &databasePath, const BackupValidator &validator = {});

/// True when the copy records "v1" … "v<freezeVersion>", not the migration itself, and passes "PRAGMA quick_check".
/// Throws when the copy cannot be opened or read.
bool validateBackup(const QString &copyPath, const DestructiveMigration &migration);

/// Sets the copy's permissions to 0444 and checks that no write bit remains. Throws `StartupError::backupFailed`
/// (naming `databasePath`) or the file system's error.
void makeBackupReadOnlyAndVerify(const QString &copyPath, const QString &databasePath);

/// Writes the whole source database into a new file at `copyPath` with SQLite's online backup. An existing file is
/// never replaced. Throws `DatabaseError` or the file system's error.
void writeRecoveryCopy(DatabaseQueue &source, const QString &copyPath);

/// Names of the folder's entries that are not hidden; empty when the folder cannot be listed.
QStringList visibleEntryNames(const QString &folder);

/// True when "PRAGMA quick_check" answers "ok" as its first value.
bool quickCheckPasses(Database &db);

/// Prints one maintenance line to standard output.
void printBackupStatus(const QString &line);

} // namespace zelvo::DatabaseManager
