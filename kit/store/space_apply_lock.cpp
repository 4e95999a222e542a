#include "kit/store/space_apply_lock.h"

#include "kit/base/log.h"
#include "kit/store/store_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

/// The spaces this process holds, by lock file, with the descriptor that holds each. Made once and never destroyed:
/// a run on a worker thread may still release its space while static objects are torn down at exit.
struct SpaceApplyLockTable
{
    std::mutex mutex;
    QHash<QString, int> descriptors;
};

SpaceApplyLockTable &spaceApplyLockTable()
{
    static SpaceApplyLockTable *const table = new SpaceApplyLockTable;
    return *table;
}

bool spaceApplyLockIsInMemory(const QString &databasePath)
{
    return databasePath.isEmpty() || databasePath == QLatin1String(":memory:")
        || databasePath.startsWith(QLatin1String("file::memory:"));
}

/// Whether the descriptor still names the file at `path`: a holder that let go removed the file, and a new one may
/// have been made under its name since.
bool spaceApplyLockNamesFile(int descriptor, const QByteArray &path)
{
    struct stat held = {};
    struct stat named = {};
    if (::fstat(descriptor, &held) != 0 || ::stat(path.constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

QString SpaceApplyLock::lockFilePath(const QString &databasePath, const QString &spaceId)
{
    // The database's real path, so that every process that opens it by another name meets the same lock.
    const QFileInfo database(databasePath);
    const QString canonical = database.canonicalFilePath();
    const QFileInfo resolved(canonical.isEmpty() ? database.absoluteFilePath() : canonical);
    // A space id is ours, but the file name must not depend on what characters it holds.
    const QByteArray digest
        = QCryptographicHash::hash(spaceId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return resolved.absolutePath() + QLatin1Char('/') + resolved.fileName() + QStringLiteral(".apply-")
        + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

SpaceApplyLock::Outcome SpaceApplyLock::tryTake(const QString &databasePath, const QString &spaceId)
{
    Q_ASSERT(!spaceId.isEmpty());
    if (spaceApplyLockIsInMemory(databasePath))
        return Outcome::Unavailable;
    const QString path = lockFilePath(databasePath, spaceId);
    const QByteArray encoded = QFile::encodeName(path);
    SpaceApplyLockTable &table = spaceApplyLockTable();
    const std::lock_guard guard(table.mutex);
    if (table.descriptors.contains(path))
        return Outcome::Held;
    // A holder that lets go removes the file; one opened just before that is locked in vain and tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int descriptor = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            qCWarning(lcApply).noquote() << "[SpaceApplyLock] the lock file of a space could not be made:"
                                         << privateLogPath(path) << std::strerror(errno);
            return Outcome::Unavailable;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return Outcome::Held;
            qCWarning(lcApply).noquote() << "[SpaceApplyLock] the lock file of a space could not be locked:"
                                         << privateLogPath(path) << std::strerror(error);
            return Outcome::Unavailable;
        }
        if (spaceApplyLockNamesFile(descriptor, encoded)) {
            table.descriptors.insert(path, descriptor);
            return Outcome::Taken;
        }
        ::flock(descriptor, LOCK_UN);
        ::close(descriptor);
    }
    // Others take and let go of the space faster than it can be looked at: it is busy.
    return Outcome::Held;
}

void SpaceApplyLock::release(const QString &databasePath, const QString &spaceId)
{
    if (spaceApplyLockIsInMemory(databasePath))
        return;
    const QString path = lockFilePath(databasePath, spaceId);
    SpaceApplyLockTable &table = spaceApplyLockTable();
    const std::lock_guard guard(table.mutex);
    const auto found = table.descriptors.find(path);
    if (found == table.descriptors.end())
        return;
    const int descriptor = found.value();
    table.descriptors.erase(found);
    // Removed while still locked, so that nobody takes a file that is about to go.
    ::unlink(QFile::encodeName(path).constData());
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}

SpaceApplyLock::Hold::Hold(QString databasePath, QString spaceId)
    : m_databasePath(std::move(databasePath))
    , m_spaceId(std::move(spaceId))
{
    const Outcome outcome = tryTake(m_databasePath, m_spaceId);
    if (outcome == Outcome::Held)
        throw SessionStore::StoreError::sessionApplying(m_spaceId);
    m_taken = outcome == Outcome::Taken;
}

SpaceApplyLock::Hold::~Hold()
{
    if (m_taken)
        release(m_databasePath, m_spaceId);
}

} // namespace zelvo
