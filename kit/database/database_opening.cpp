#include "kit/database/database_opening.h"

#include "kit/base/log.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/orphan_repair.h"
#include "kit/database/startup_error.h"
#include "kit/database/startup_reason_text.h"
#include "kit/database/wal_frame_joining_vfs.h"
#include "kit/database/zelvo_data_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <sqlite3.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zelvo::DatabaseManager {

namespace {

[[noreturn]] void throwFileSystemError(const char *what, const QString &path, int code)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(QFile::encodeName(path).toStdString()),
                                            std::error_code(code, std::generic_category()));
}

bool entryExists(const QByteArray &path)
{
    struct stat info{};
    return ::lstat(path.constData(), &info) == 0;
}

/// Moves a folder to a path where nothing may exist yet; an entry that appeared there meanwhile is never replaced.
void moveRefusingExisting(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        throwFileSystemError("cannot move the legacy data folder", QFile::decodeName(from), errno);
    // File systems without RENAME_NOREPLACE: check again right before the plain rename.
    if (entryExists(to))
        throwFileSystemError("cannot move the legacy data folder", QFile::decodeName(to), EEXIST);
    if (::rename(from.constData(), to.constData()) != 0)
        throwFileSystemError("cannot move the legacy data folder", QFile::decodeName(from), errno);
}

/// SQLite would create a missing file with the process's default mode; the database is private to its user.
void createPrivateFileIfMissing(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // Any failure (mostly: the file exists) is left to SQLite, which reports what it cannot open.
}

/// The recovery copies beside the database (any prefix of ours, then the time in milliseconds, a random part and
/// ".sqlite"), newest first.
QStringList recoveryCopiesBesideDatabase(const QString &databasePath)
{
    static const QRegularExpression copyName(QStringLiteral("^db\\.pre-.*-(\\d+)-[0-9a-f]{8}\\.sqlite$"));
    const QDir folder = QFileInfo(databasePath).absoluteDir();
    std::vector<std::pair<qint64, QString>> found;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = copyName.match(name);
        if (match.hasMatch())
            found.emplace_back(match.captured(1).toLongLong(), folder.filePath(name));
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a > b; });
    QStringList copies;
    for (const auto &[time, path] : found)
        copies.append(path);
    return copies;
}

/// Whether SQLite's code says the file is damaged or no database at all.
bool isDamagedFileCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

/// Opens the database file and checks it with "PRAGMA quick_check" before anything is written to it. A damaged file
/// (or one that is no database) is refused with `StartupError::damagedDatabase` and left byte for byte as it was.
std::shared_ptr<DatabaseQueue> openCheckedDatabase(const QString &databasePath)
{
    QStringList problems;
    try {
        std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(databasePath);
        problems = queue->read([](Database &db) { return db.fetchTexts(QStringLiteral("PRAGMA quick_check(20)")); });
        if (problems == QStringList{QStringLiteral("ok")})
            return queue;
    } catch (const DatabaseError &error) {
        if (!isDamagedFileCode(error.code()))
            throw;
        throw StartupError::damagedDatabase(databasePath, recoveryCopiesBesideDatabase(databasePath),
                                            error.description());
    }
    qCWarning(lcDatabase).noquote() << QStringLiteral("[DatabaseManager] %1 fails its consistency check:")
                                           .arg(databasePath)
                                    << problems.join(QStringLiteral("; "));
    // SQLite's own words for a damaged file, then the first findings of the check.
    const QString reason = QStringLiteral("database disk image is malformed (PRAGMA quick_check: ")
        + (problems.isEmpty() ? QStringLiteral("no answer") : problems.mid(0, 3).join(QStringLiteral("; ")))
        + QLatin1Char(')');
    throw StartupError::damagedDatabase(databasePath, recoveryCopiesBesideDatabase(databasePath), reason);
}

} // namespace

QString resolveDataDirectory(const QString &appSupport)
{
    const QDir parent(appSupport);
    const QString dataFolder = parent.filePath(QString::fromLatin1(ZelvoDataDirectory::kFolderName));
    const QString legacyFolder = parent.filePath(QString::fromLatin1(ZelvoDataDirectory::kLegacyFolderName));
    const QByteArray encodedData = QFile::encodeName(dataFolder);
    if (!entryExists(encodedData) && entryExists(QFile::encodeName(legacyFolder)))
        moveRefusingExisting(QFile::encodeName(legacyFolder), encodedData);

    makePrivateFolder(dataFolder);
    return dataFolder;
}

void makePrivateFolder(const QString &folder)
{
    const QString parent = QFileInfo(folder).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(parent).toStdString()), error);
    if (error)
        throwFileSystemError("cannot create the application data folder", parent, error.value());
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0) {
        const int code = errno;
        struct stat info{};
        if (code != EEXIST || ::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            throwFileSystemError("cannot create the data folder", folder, code == EEXIST ? ENOTDIR : code);
    }
}

std::shared_ptr<DatabaseQueue> makeQueueInDataFolder(const QString &dataFolder)
{
    makePrivateFolder(dataFolder);
    return makeQueue(QDir(dataFolder).filePath(QString::fromLatin1(kDatabaseFileName)));
}

std::shared_ptr<DatabaseQueue> makeDefaultQueue()
{
    return makeQueueInDataFolder(ZelvoDataDirectory::resolve());
}

void refuseUnusableDatabase(Database &db, const QString &databasePath, const DatabaseMigrator &migrator)
{
    const QSet<QString> applied = migrator.appliedIdentifiers(db);
    if (applied.isEmpty()) {
        // Without a migration record only a file with no tables is new; anything else belongs to someone else and
        // must not get our tables added into it.
        const QStringList tables = db.fetchTexts(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "AND name <> 'grdb_migrations' ORDER BY name"));
        if (!tables.isEmpty()) {
            QStringList shown = tables.mid(0, 5);
            if (tables.size() > shown.size())
                shown.append(QStringLiteral("…"));
            throw StartupError::foreignDatabase(
                databasePath, startupReasonText(QT_TRANSLATE_NOOP("Kit", "文件中有其他应用的表（%@），但没有本应用的迁移记录"),
                                                {shown.join(QStringLiteral(", "))}));
        }
        return;
    }
    const QStringList known = migrator.identifiers();
    QStringList unknown;
    for (const QString &identifier : applied) {
        if (!known.contains(identifier))
            unknown.append(identifier);
    }
    if (!unknown.isEmpty()) {
        unknown.sort();
        throw DatabaseError(-1, startupReasonText(QT_TRANSLATE_NOOP("Kit", "数据库包含本版本无法识别的迁移：%@"),
                                                  {unknown.join(QStringLiteral(", "))}));
    }
}

std::shared_ptr<DatabaseQueue> makeQueue(const QString &databasePath, const BackupValidator &backupValidatorForTesting,
                                         const std::optional<DatabaseMigrator> &migratorForTesting)
{
    const DatabaseMigrator migrator = migratorForTesting ? *migratorForTesting : DatabaseManager::migrator();
    const QString folder = QFileInfo(databasePath).absolutePath();

    createPrivateFileIfMissing(databasePath);
    std::shared_ptr<DatabaseQueue> queue = openCheckedDatabase(databasePath);
    queue->read([&](Database &db) { refuseUnusableDatabase(db, databasePath, migrator); });

    const QSet<QString> applied = queue->read([&](Database &db) { return migrator.appliedIdentifiers(db); });
    std::optional<QString> recoveryPoint;

    // A new database has nothing to repair and nothing worth a copy.
    if (!applied.isEmpty()) {
        const bool pending = !queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); });
        if (pending) {
            if (queue->read([](Database &db) { return hasForeignKeyOrphans(db); })) {
                const QString copy =
                    prepareOrphanRepairBackup(*queue, databasePath, applied, backupValidatorForTesting);
                const QString copyName = QFileInfo(copy).fileName();
                const QString markerName = copyName + QString::fromLatin1(kPendingMarkerSuffix);
                const int marker = ::open(QFile::encodeName(copy + QString::fromLatin1(kPendingMarkerSuffix)).constData(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (marker < 0) {
                    throw StartupError::backupFailed(
                        databasePath,
                        startupReasonText(QT_TRANSLATE_NOOP("Kit", "无法写入孤儿修复的未完成升级标记（%@）"), {markerName}));
                }
                ::close(marker);

                int repaired = 0;
                try {
                    repaired = queue->write([](Database &db) { return repairForeignKeyOrphans(db); });
                } catch (const OrphanRepairError &refusal) {
                    throw StartupError::migrationFailed(
                        databasePath, copy,
                        startupReasonText(QT_TRANSLATE_NOOP("Kit", "无法安全修复外键孤儿行：%@"), {refusal.text()}));
                }
                qCInfo(lcDatabase).noquote()
                    << QStringLiteral("repaired %1 foreign-key orphan row(s) before migration; recovery point %2")
                           .arg(repaired)
                           .arg(copyName);
                recoveryPoint = copy;
            } else {
                // A start that stopped between a repair and the end of the migrations left its copy pending.
                recoveryPoint = latestPendingOrphanRepairBackup(folder);
            }
        }
    }

    for (const DestructiveMigration &migration : destructiveMigrations()) {
        if (applied.isEmpty() || applied.contains(migration.id))
            continue;
        const QString freezePoint = QLatin1Char('v') + QString::number(migration.freezeVersion);
        try {
            migrator.migrate(*queue, freezePoint);
        } catch (const std::exception &error) {
            if (!recoveryPoint)
                throw;
            throw StartupError::migrationFailed(databasePath, *recoveryPoint, localizedDescription(error));
        }

        QString copy;
        try {
            copy = prepareBackupIfNeeded(migration, *queue, databasePath, backupValidatorForTesting);
        } catch (const std::exception &error) {
            const auto *startup = dynamic_cast<const StartupError *>(&error);
            const QString reason = startup && startup->errorCase() == StartupError::Case::BackupFailed
                ? startup->reason()
                : localizedDescription(error);
            if (!recoveryPoint)
                throw StartupError::backupFailed(databasePath, reason);
            throw StartupError::migrationFailed(
                databasePath, *recoveryPoint,
                startupReasonText(QT_TRANSLATE_NOOP("Kit", "为 %@ 冻结恢复点失败：%@"), {migration.id, reason}));
        }
        if (!recoveryPoint)
            recoveryPoint = copy;
    }

    try {
        // A new database gets the current schema at once; a migrator given for testing runs its own steps.
        if (!applied.isEmpty() || migratorForTesting || !DatabaseManager::createCurrentSchema(*queue))
            migrator.migrate(*queue);
    } catch (const std::exception &error) {
        if (!recoveryPoint)
            throw;
        throw StartupError::migrationFailed(databasePath, *recoveryPoint, localizedDescription(error));
    }

    clearPendingOrphanRepairMarkers(folder);
    // Only now: a database refused or left unmigrated above keeps the journal mode it came with.
    useWriteAheadLogOnceOpened(*queue, databasePath);
    return queue;
}

void configureSqliteForProcess()
{
    // Refused (SQLITE_MISUSE) once SQLite has started; then the statistics stay on, which only costs speed.
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
        qCWarning(lcDatabase) << "SQLite had started before it could be configured";
    // After the settings above: this starts SQLite. Every database the process opens writes each frame of its
    // write-ahead log with one call; without it, only with two.
    if (!WalFrameJoiningVfs::installAsDefault())
        qCWarning(lcDatabase) << "SQLite writes its log frames with two calls each";
}

void useWriteAheadLogOnceOpened(DatabaseQueue &queue, const QString &databasePath)
{
    // The database works either way; a journal mode that cannot change only costs speed.
    try {
        if (!queue.useWriteAheadLog())
            qCWarning(lcDatabase).noquote() << QStringLiteral("[DatabaseManager] %1 keeps a rollback journal: the "
                                                              "file system offers no write-ahead log")
                                                   .arg(databasePath);
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase).noquote() << QStringLiteral("[DatabaseManager] %1 keeps a rollback journal:")
                                               .arg(databasePath)
                                        << error.description();
    }
}

std::shared_ptr<DatabaseQueue> makeInMemoryQueue()
{
    auto queue = DatabaseQueue::openInMemory();
    if (!DatabaseManager::createCurrentSchema(*queue))
        DatabaseManager::migrator().migrate(*queue);
    return queue;
}

} // namespace zelvo::DatabaseManager
