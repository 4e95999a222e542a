#pragma once

#include "kit/database/recovery_copies.h"
#include "kit/database/startup_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {
class Database;
}

namespace zelvo::test {

/// Creates a database file migrated by the real migrator up to `version` ("v14", "v41", …).
void createDatabaseAt(const QString &path, const QString &version);

/// One space "S1" with two files, a group holding one card and a loose card; columns every version has.
void insertSampleRows(Database &db);

/// Runs `body` on the file's database with foreign-key enforcement off, so that it can leave orphan rows.
void withoutForeignKeys(const QString &path, void (*body)(Database &));

/// "v1" … "v<last>".
QStringList versionsUpTo(int last);
/// The identifiers recorded in the file, in migration order.
QStringList appliedIdentifiersIn(const QString &path);
/// True when the file opens read-only and "PRAGMA quick_check" answers "ok".
bool quickCheckOk(const QString &path);
/// A count from the file, opened read-only.
qint64 countIn(const QString &path, const QString &sql);

/// Every entry of the folder (hidden ones too), sorted.
QStringList folderEntries(const QString &folder);
/// Entries of the folder whose name starts with `prefix`, sorted.
QStringList entriesWithPrefix(const QString &folder, const QString &prefix);
/// Permission bits of the file (lstat).
int permissionsOf(const QString &path);
QByteArray fileBytes(const QString &path);

/// Captures standard output for its lifetime, so that the maintenance lines can be checked; ends the capture even
/// when the code under test throws.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    /// Ends the capture and returns the lines printed, without their line breaks.
    QStringList lines();

private:
    bool m_active = true;
};

/// Lowers the process's file-size limit for its lifetime, so that writing a file past `bytes` fails (EFBIG) even
/// for root, for whom permissions do not stop writes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    unsigned long m_previous = 0;
    void (*m_previousHandler)(int) = nullptr;
};

/// Opens the database as start-up does, under a file-size limit when `fileSizeLimit` is above 0, and returns the
/// start-up error it ends with; nothing when it opens. Any other error fails the calling test.
std::optional<DatabaseManager::StartupError> startupErrorOf(const QString &databasePath,
                                                            const DatabaseManager::BackupValidator &validator,
                                                            long fileSizeLimit);

} // namespace zelvo::test
