#include "kit/database/file_stat.h"
#include "kit/database/file_stat_identity.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zelvo {

FileStatError::FileStatError(QString path, int code)
    : m_path(std::move(path)), m_code(code)
{
    setMessage(QStringLiteral("statFailed(\"%1\", errno %2)").arg(m_path).arg(m_code));
}

namespace {

constexpr qint64 nanosPerSecond = 1'000'000'000;

// Seconds and nanoseconds as one signed 64-bit count of nanoseconds; nothing when the product leaves the range.
std::optional<qint64> nanosSinceEpoch(qint64 seconds, quint32 nanos)
{
    qint64 product = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(seconds, nanosPerSecond, &product)
        || __builtin_add_overflow(product, qint64(nanos), &sum))
        return std::nullopt;
    return sum;
}

} // namespace

FileStat FileStat::at(const QString &path)
{
    // statx rather than stat: it is the call that reports a birth time, and only when the file system keeps one.
    struct statx info {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::statx(AT_FDCWD, encoded.constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        const int code = errno;
        throw FileStatError(path, code);
    }

    return fromStatx(info, path);
}

FileStat FileStat::fromStatx(const struct statx &info, const QString &path)
{
    const std::optional<qint64> mtime = nanosSinceEpoch(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    if (!mtime)
        throw FileStatError(path, EOVERFLOW);

    FileStat stat;
    stat.inode = qint64(info.stx_ino);
    stat.mtimeNanos = *mtime;
    stat.sizeBytes = qint64(info.stx_size);
    stat.deviceID = qint64(quint64(makedev(info.stx_dev_major, info.stx_dev_minor)));
    if ((info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0)) {
        const double seconds = double(info.stx_btime.tv_nsec) / 1e9 + double(info.stx_btime.tv_sec);
        stat.creationDate = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    }
    return stat;
}

QDateTime FileStat::modificationDate() const
{
    const double seconds = double(mtimeNanos) / 1e9;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

bool mayBeFileLastSeenAs(const FileStat &found, std::optional<qint64> lastSizeBytes, std::optional<qint64> lastMtimeNanos)
{
    if (!lastMtimeNanos)
        return true;
    if (lastSizeBytes && *lastSizeBytes == found.sizeBytes && *lastMtimeNanos == found.mtimeNanos)
        return true;
    // The birth time is kept to the millisecond, rounded: one millisecond of slack keeps a file born in the
    // millisecond it was last written.
    if (found.creationDate)
        return found.creationDate->toMSecsSinceEpoch() <= *lastMtimeNanos / 1'000'000 + 1;
    // Changed since, and no birth time to tell an edit from a newcomer: not taken for the file.
    return false;
}

} // namespace zelvo
