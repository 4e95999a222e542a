#include "kit/relations/relation_scanner.h"

#include "kit/relations/relation_scanner_caches.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace relation_scanner {

HashCaches &hashCaches()
{
    static HashCaches caches;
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
    // No following of links, and nothing that could block on open (a FIFO put where the file was).
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(kBlockSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t count = ::read(file.fd, block.data(), size_t(block.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        total += count;
        // A file that grew while it was read must not be hashed under a key that describes its old size.
        if (total > expectedSize)
            return std::nullopt;
        hash.addData(QByteArrayView(block.constData(), count));
    }
    if (total != expectedSize)
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

void RelationScanner::clearCaches()
{
    relation_scanner::HashCaches &caches = relation_scanner::hashCaches();
    const std::lock_guard guard(caches.lock);
    caches.contentHashes.clear();
    caches.perceptualHashes.clear();
    caches.perceptualHashFailures.clear();
}

} // namespace zelvo
