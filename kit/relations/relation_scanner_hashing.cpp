#include "kit/relations/relation_scanner.h"

#include "kit/relations/content_digest.h"

#include "kit/relations/relation_scanner_caches.h"
#include "kit/relations/version_marker_normalizer.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace relation_scanner {

HashCaches &hashCaches()
{
    // Never destroyed: a process that ends after a pass (`kitctl relations scan`) would spend tens of milliseconds of
    // its exit freeing what no one reads any more.
    static HashCaches &caches = *new HashCaches;
    return caches;
}

} // namespace relation_scanner

namespace {

constexpr qint64 kBlockSize = 1'048'576;

/// Closes the descriptor on every way out; an error while closing is ignored.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool RelationScanner::diskSizeMatches(const QString &path, qint64 expected)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && qint64(status.st_size) == expected;
}

std::optional<QString> RelationScanner::streamingSHA256(const QString &path, qint64 expectedSize)
{
    return streamingSHA256(path, expectedSize, {});
}

namespace {

/// What says a file is still the version that was read: its length and its modification time to the nanosecond.
struct HashedFileVersion
{
    qint64 size = -1;
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;

    static HashedFileVersion of(const struct stat &status)
    {
        return {qint64(status.st_size), qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
    }
    friend bool operator==(const HashedFileVersion &, const HashedFileVersion &) = default;
};

/// One read from `fd`, tried again when a signal cut it short: the count read, 0 at the end, below 0 on an error.
ssize_t readUninterrupted(int fd, char *into, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(fd, into, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

/// A regular file opened for reading its bytes, with its version as it was opened. No following of links, and
/// nothing that could block on open (a FIFO put where the file was).
struct OpenedFile
{
    Descriptor file{-1};
    HashedFileVersion before;

    /// False when the path is not a regular file that could be opened.
    bool open(const QString &path)
    {
        file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat status {};
        if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        before = HashedFileVersion::of(status);
        return true;
    }

    /// Whether the file is still at the version it was opened at: a write while it was read (even one that kept its
    /// length) leaves bytes of two versions, which could call two different files identical.
    bool unchanged() const
    {
        struct stat status {};
        return ::fstat(file.fd, &status) == 0 && HashedFileVersion::of(status) == before;
    }
};

} // namespace

std::optional<QString> RelationScanner::streamingSHA256(const QString &path, qint64 expectedSize,
                                                        const BlockReadHook &afterBlock)
{
    OpenedFile opened;
    if (!opened.open(path))
        return std::nullopt;
    const Descriptor &file = opened.file;
    const HashedFileVersion &before = opened.before;
    // Larger files are read ahead further; smaller ones fit in the default window.
    if (before.size > kBlockSize)
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    ContentDigest hash;
    // One block per thread, kept for the thread's next files. A hook that hashes another file meanwhile may reuse
    // it: each block is hashed before the hook runs, and the next is read after.
    thread_local const std::unique_ptr<char[]> block = std::make_unique<char[]>(std::size_t(kBlockSize));
    qint64 total = 0;
    for (;;) {
        const ssize_t count = readUninterrupted(file.fd, block.get(), std::size_t(kBlockSize));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += count;
        // A file that grew while it was read must not be hashed under a key that describes its old size.
        if (total > expectedSize)
            return std::nullopt;
        hash.addData(block.get(), std::size_t(count));
        if (afterBlock)
            afterBlock(total);
    }
    if (total != expectedSize)
        return std::nullopt;
    // A hash of bytes from two versions is discarded: the next pass reads the file again.
    if (!opened.unchanged())
        return std::nullopt;
    return hash.hexResult();
}

std::optional<QByteArray> relation_scanner::wholeFileContents(const QString &path, qint64 expectedSize)
{
    Q_ASSERT(expectedSize >= 0);
    OpenedFile opened;
    if (!opened.open(path))
        return std::nullopt;
    const Descriptor &file = opened.file;
    const HashedFileVersion &before = opened.before;
    if (before.size != expectedSize)
        return std::nullopt;
    // One byte more than expected is asked for, so that a file that grew meanwhile is seen.
    QByteArray bytes(expectedSize + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total <= expectedSize) {
        const ssize_t count = readUninterrupted(file.fd, bytes.data() + total, std::size_t(expectedSize + 1 - total));
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += count;
    }
    if (total != expectedSize)
        return std::nullopt;
    // Bytes of two versions must not stand for either.
    if (!opened.unchanged())
        return std::nullopt;
    bytes.truncate(total);
    return bytes;
}

std::optional<QString> relation_scanner::contentSHA256(const QByteArray &bytes)
{
    ContentDigest hash;
    hash.addData(bytes.constData(), std::size_t(bytes.size()));
    return hash.hexResult();
}

void RelationScanner::clearCaches()
{
    relation_scanner::HashCaches &caches = relation_scanner::hashCaches();
    const std::lock_guard guard(caches.lock);
    caches.perceptualHashes.clear();
    caches.perceptualHashFailures.clear();
    relation_scanner::forgetDetectorMemo();
    VersionMarkerNormalizer::forgetRememberedAnswers();
}

} // namespace zelvo
