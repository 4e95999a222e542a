/*
 * Makes sure that a verified, read-only copy of the database lies beside it before a destructive
 * migration runs. prepareBackupIfNeeded drives the work: it tries existing copies with the
 * migration's prefix, oldest first, and writes a new one only if none is accepted. A copy is
 * accepted when it holds every version up to the freeze version, lacks the migration itself and
 * passes SQLite's quick check. Errors in making or locking the copy are thrown, so the caller gets
 * a path only on success.
 */
#include "kit/database/recovery_copies.h"

#include "kit/base/clock.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"
#include "kit/database/startup_reason_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zelvo::DatabaseManager {

namespace {

[[noreturn]] void throwFileSystemError(const char *what, const QString &path, int code)
{
    throw std::filesystem::filesystem_error(what, std::filesystem::path(QFile::encodeName(path).toStdString()),
                                            std::error_code(code, std::generic_category()));
}

/// A regular file that is not a link: only such entries are ever validated, reused or chmod-ed.
bool isPlainFile(const QString &path)
{
    // lstat describes the entry itself, so a link is turned down even when it points to a regular
    // file.
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QString folderOf(const QString &databasePath)
{
    return QFileInfo(databasePath).absolutePath();
}

} // namespace

const std::vector<DestructiveMigration> &destructiveMigrations()
{
    // In each entry the number is the last version the copy must contain, one below the migration
    // named first. Changing a prefix would stop copies already on disk from being found.
    static const std::vector<DestructiveMigration> table{
        {QStringLiteral("v15"), 14, QStringLiteral("db.pre-v15-qxt135-"), QStringLiteral("QXT-135")},
        {QStringLiteral("v16"), 15, QStringLiteral("db.pre-v16-qxt142-"), QStringLiteral("QXT-142")},
        {QStringLiteral("v29"), 28, QStringLiteral("db.pre-v29-qxt393-"), QStringLiteral("QXT-393")},
    };
    return table;
}

QString newRecoveryCopyName(const QString &prefix)
{
    return newRecoveryCopyName(prefix, *Clock::system());
}

QString newRecoveryCopyName(const QString &prefix, const Clock &clock)
{
    // Millisecond times have 13 digits until the year 2286, so sorting the names as text also
    // sorts them by time. The random part tells apart copies made in the same millisecond.
    const qint64 milliseconds = clock.now().toMSecsSinceEpoch();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(8);
    return prefix + QString::number(milliseconds) + QLatin1Char('-') + uuid + QStringLiteral(".sqlite");
}

QStringList visibleEntryNames(const QString &folder)
{
    // Without QDir::Hidden, dot files are left out; QDir::System keeps dangling links and special files in view.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

bool quickCheckPasses(Database &db)
{
    // SQLite answers with the single row "ok" when it finds no damage and otherwise with rows
    // describing problems, so the first value decides.
    const auto first = db.fetchScalar(QStringLiteral("PRAGMA quick_check"));
    return first && !first->isNull() && first->toText() == QLatin1String("ok");
}

void printBackupStatus(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushing at once gets the line out even if the process ends abruptly afterwards.
    std::fflush(stdout);
}

void writeRecoveryCopy(DatabaseQueue &source, const QString &copyPath)
{
    // Created here, exclusively, so that the backup can never write over a file that was already there.
    const int fd = ::open(QFile::encodeName(copyPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        throwFileSystemError("cannot create the recovery copy", copyPath, errno);
    ::close(fd);
    source.backup(copyPath);
}

bool validateBackup(const QString &copyPath, const DestructiveMigration &migration)
{
    DatabaseQueue::Options options;
    // Validation must not alter the copy, nor create an empty database where the file is missing.
    options.readOnly = true;
    options.createIfMissing = false;
    auto copy = DatabaseQueue::open(copyPath, options);
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    return copy->read([&](Database &db) {
        const QSet<QString> applied = migrator.appliedIdentifiers(db);
        if (applied.contains(migration.id))
            return false;
        // For v15 this asks for v1 to v14 without a gap. The integrity check comes last because it
        // has to read through the database, while these lookups are cheap.
        for (int version = 1; version <= migration.freezeVersion; ++version) {
            if (!applied.contains(QLatin1Char('v') + QString::number(version)))
                return false;
        }
        return quickCheckPasses(db);
    });
}

void makeBackupReadOnlyAndVerify(const QString &copyPath, const QString &databasePath)
{
    const QByteArray encoded = QFile::encodeName(copyPath);
    if (::chmod(encoded.constData(), 0444) != 0)
        throwFileSystemError("cannot make the recovery copy read-only", copyPath, errno);
    struct stat info{};
    if (::stat(encoded.constData(), &info) != 0)
        throwFileSystemError("cannot read the recovery copy's permissions", copyPath, errno);
    // The mode is read back because some file systems accept chmod without applying it. 0222
    // covers the write bits of owner, group and others: 0444 leaves 0, while 0644 leaves 0200 and
    // fails.
    if ((info.st_mode & 0222) != 0) {
        throw StartupError::backupFailed(databasePath, startupReasonText(QT_TRANSLATE_NOOP("Kit", "恢复点仍含写权限（%@）"),
                                                                         {QFileInfo(copyPath).fileName()}));
    }
}

QString prepareBackupIfNeeded(const DestructiveMigration &migration, DatabaseQueue &source,
                              const QString &databasePath, const BackupValidator &validator)
{
    const QDir folder(folderOf(databasePath));
    // A validator passed by the caller replaces the standard check for both existing and new
    // copies.
    const BackupValidator check = validator ? validator : [&migration](const QString &path) {
        return validateBackup(path, migration);
    };
    const QString schema = QLatin1Char('v') + QString::number(migration.freezeVersion);

    QStringList candidates;
    for (const QString &name : visibleEntryNames(folder.path())) {
        // The suffix is what follows the last dot, so a side file ending in ".sqlite-wal" is not
        // taken for a copy.
        if (name.startsWith(migration.backupPrefix) && QFileInfo(name).suffix() == QLatin1String("sqlite"))
            candidates.append(name);
    }
    // Names carry the creation time, so ascending order tries the oldest copy first.
    std::sort(candidates.begin(), candidates.end());
    for (const QString &name : candidates) {
        const QString path = folder.filePath(name);
        if (!isPlainFile(path))
            continue;
        bool accepted = false;
        // A candidate that cannot be opened or read counts as rejected, and the search goes on.
        // For the new copy further down, the same exception reaches the caller.
        try {
            accepted = check(path);
        } catch (const std::exception &) {
            accepted = false;
        }
        if (!accepted)
            continue;
        // Outside the try block on purpose: if an accepted copy cannot be made read-only, the
        // whole call fails instead of moving on to the next candidate.
        makeBackupReadOnlyAndVerify(path, databasePath);
        printBackupStatus(QLatin1Char('[') + migration.logTag + QStringLiteral("][backup] reused=") + name
                          + QStringLiteral(" schema=") + schema + QStringLiteral(" integrity=ok"));
        return path;
    }

    const QString name = newRecoveryCopyName(migration.backupPrefix);
    const QString path = folder.filePath(name);
    writeRecoveryCopy(source, path);
    // A new copy must pass the same check before it is locked and its path returned; a rejected
    // one stays in the folder and is tested again as a candidate on the next call.
    if (!check(path)) {
        throw StartupError::backupFailed(
            databasePath,
            startupReasonText(QT_TRANSLATE_NOOP("Kit", "备份未通过 %@ 迁移记录或 SQLite 完整性校验（%@）"), {schema, name}));
    }
    makeBackupReadOnlyAndVerify(path, databasePath);
    printBackupStatus(QLatin1Char('[') + migration.logTag + QStringLiteral("][backup] created=") + name
                      + QStringLiteral(" schema=") + schema + QStringLiteral(" integrity=ok"));
    return path;
}

} // namespace zelvo::DatabaseManager
