#include "tools/kitctl/database_access.h"

#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/zelvo_data_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace zelvo::kitctl {

namespace {

/// A database created by the command: switched to a write-ahead log now, or left to the command to switch.
OpenedDatabase switchNewDatabaseToLog(const std::shared_ptr<DatabaseQueue> &queue, const QString &path,
                                      LogSwitch logSwitch)
{
    if (logSwitch == LogSwitch::Now) {
        DatabaseManager::useWriteAheadLogOnceOpened(*queue, path);
        return {queue, path, false};
    }
    return {queue, path, true};
}

} // namespace

QString databasePathFor(const QString &givenPath)
{
    if (!givenPath.isEmpty())
        return givenPath;
    // The database of the data folder, found (and the folder made ready) the way start-up does.
    return QDir(ZelvoDataDirectory::resolve()).filePath(QString::fromLatin1(DatabaseManager::kDatabaseFileName));
}

std::shared_ptr<DatabaseQueue> openDatabase(const QString &givenPath, DatabaseUse use)
{
    return openDatabaseToFill(givenPath, use).queue;
}

OpenedDatabase openDatabaseToFill(const QString &givenPath, DatabaseUse use, LogSwitch logSwitch)
{
    Q_ASSERT(use != DatabaseUse::None);
    const QString path = databasePathFor(givenPath);
    const QFileInfo info(path);
    const DatabaseMigrator migrator = DatabaseManager::migrator();

    if (!info.exists() && !info.isSymLink()) {
        if (use != DatabaseUse::CreateIfMissing) {
            throw CommandError(QStringLiteral("missingDatabase"),
                               QStringLiteral("no database file at %1 (kitctl db init FILE creates one)").arg(path));
        }
        // Private to its user, as the application's own database is (SQLite would use the process's default mode).
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        auto queue = DatabaseQueue::open(path);
        if (!DatabaseManager::createCurrentSchema(*queue))
            migrator.migrate(*queue);
        return switchNewDatabaseToLog(queue, path, logSwitch);
    }
    if (info.isDir())
        throw CommandError(QStringLiteral("notADatabase"), QStringLiteral("%1 is a folder, not a database file").arg(path));

    DatabaseQueue::Options options;
    options.createIfMissing = false;
    auto queue = DatabaseQueue::open(path, options);
    // The refusals of start-up: another application's file, a newer version's database.
    queue->read([&](Database &db) { DatabaseManager::refuseUnusableDatabase(db, path, migrator); });
    if (use == DatabaseUse::ExistingAnySchema)
        return {queue, path, false};
    // A file without tables (an empty file, say) passed the refusals above as a new database.
    if (use == DatabaseUse::CreateIfMissing
        && queue->read([&](Database &db) { return migrator.appliedIdentifiers(db).isEmpty(); })) {
        if (!DatabaseManager::createCurrentSchema(*queue))
            migrator.migrate(*queue);
        return switchNewDatabaseToLog(queue, path, logSwitch);
    }
    if (!queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); })) {
        throw CommandError(QStringLiteral("notMigrated"),
                           QStringLiteral("the database at %1 is not at the current schema (kitctl db migrate "
                                          "--to %2 FILE brings it there)")
                               .arg(path, migrator.identifiers().last()));
    }
    // The journal the application uses once start-up opened the database, so that what kitctl measures is what
    // the application does.
    DatabaseManager::useWriteAheadLogOnceOpened(*queue, path);
    return {queue, path, false};
}

Invocation parseAndOpen(const QStringList &args, const CommandSpec &spec)
{
    Invocation invocation{parseArguments(args, spec), nullptr};
    if (spec.database != DatabaseUse::None)
        invocation.db = openDatabase(invocation.arguments.database, spec.database);
    return invocation;
}

} // namespace zelvo::kitctl
