#include "tools/kitctl/database_built_aside.h"

#include "kit/base/file_writeback.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "tools/kitctl/database_access.h"
#include "tools/kitctl/phase_timings.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zelvo::kitctl {

namespace {

QString builtAsideErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Syncs the file or folder at `path` to disk; the errno of the failure, or 0.
int builtAsideSync(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

/// The thread that has the file written to disk while it is filled.
QThreadPool &builtAsideWritebackPool()
{
    static QThreadPool &pool
        = NamedPools::create(QStringLiteral("built-database-writeback"), QThread::NormalPriority, 1);
    return pool;
}

/// Moves `from` to `to` unless something is at `to`: the errno of the failure (EEXIST for a taken path), or 0.
int builtAsideMoveIntoFreePath(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse to replace in a rename: a hard link refuses a taken path as well.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace

DatabaseBuiltAside::DatabaseBuiltAside(QString path) : m_path(std::move(path))
{
    Q_ASSERT(!m_path.isEmpty());
    const QFileInfo target(m_path);
    // In the database's own folder, so that the move to its path is a rename within one file system; mkostemp makes
    // it private to its user (0600), as the application's database is.
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                           + QStringLiteral(".unfinished-XXXXXX"));
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        throw DatabaseError(SQLITE_CANTOPEN,
                            QStringLiteral("cannot open database %1: %2").arg(m_path, builtAsideErrnoText(errno)));
    }
    m_buildingPath = QFile::decodeName(pattern);
    try {
        m_queue = DatabaseQueue::open(m_buildingPath);
        m_queue->inDatabase([](Database &db) {
            // Rollbacks (of a statement, of the creation) still work from the journal in memory; nothing is synced
            // until `publish`.
            db.fetchScalar(QStringLiteral("PRAGMA journal_mode = MEMORY"));
            db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        });
        if (!DatabaseManager::createCurrentSchema(*m_queue))
            DatabaseManager::migrator().migrate(*m_queue);
    } catch (...) {
        m_queue.reset();
        closeFile();
        QFile::remove(m_buildingPath);
        throw;
    }
    // What the space's transaction writes into the file reaches the disk meanwhile: `publish`'s sync then waits for
    // the rest only. The descriptor stays open until the connection is closed (closing a descriptor of the file drops
    // the process's locks on it, SQLite's included).
    m_writeback = FileWriteback::ofDescriptor(builtAsideWritebackPool(), m_fd);
    endPhase("schema written");
}

DatabaseBuiltAside::~DatabaseBuiltAside()
{
    if (m_published)
        return;
    m_queue.reset();
    closeFile();
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(m_buildingPath + QLatin1String(suffix));
}

void DatabaseBuiltAside::publish()
{
    Q_ASSERT(m_queue && !m_published);
    // As every database kitctl opens: the journal the application uses. The switch itself is not synced yet.
    DatabaseManager::useWriteAheadLogOnceOpened(*m_queue, m_path);
    // Closing the only connection removes the log and its index, which hold nothing: the file is whole by itself.
    Q_ASSERT(m_queue.use_count() == 1);
    m_queue.reset();
    endPhase("log switched");

    m_writeback.reset();
    const QByteArray building = QFile::encodeName(m_buildingPath);
    const int syncError = ::fsync(m_fd) == 0 ? 0 : errno;
    closeFile();
    if (syncError) {
        throw DatabaseError(SQLITE_IOERR_FSYNC,
                            QStringLiteral("cannot write database %1: %2").arg(m_path, builtAsideErrnoText(syncError)));
    }
    endPhase("synced");

    if (const int error = builtAsideMoveIntoFreePath(building, QFile::encodeName(m_path))) {
        if (error == EEXIST) {
            throw CommandError(QStringLiteral("databaseExists"),
                               QStringLiteral("a file appeared at %1 while the space was made; it is left as it is")
                                   .arg(m_path));
        }
        throw DatabaseError(SQLITE_CANTOPEN,
                            QStringLiteral("cannot open database %1: %2").arg(m_path, builtAsideErrnoText(error)));
    }
    m_published = true;
    endPhase("moved");
    // The new name reaches the disk with its folder. The database is complete at its path either way: a failure here
    // only leaves the name to the file system's next writeback.
    if (const int error = builtAsideSync(QFile::encodeName(QFileInfo(m_path).absolutePath()), O_RDONLY | O_DIRECTORY)) {
        qCWarning(lcKitctl).noquote() << QStringLiteral("the folder of %1 could not be synced: %2")
                                               .arg(m_path, builtAsideErrnoText(error));
    }
}

void DatabaseBuiltAside::closeFile()
{
    m_writeback.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace zelvo::kitctl
