/*
 * Turns a path into file bytes in two steps a caller can chain: identify records which regular
 * file a path names, and read later opens the path again and compares the opened file with that
 * record. Once read holds a descriptor, its checks and reads go through that descriptor, so
 * swapping the path afterwards does not change what is read. Failures leave as
 * DocumentPreviewError, with the errno value where a system call failed.
 */
#include "kit/preview/preview_file_reader.h"

#include "kit/preview/document_preview_error.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

using Case = DocumentPreviewError::Case;

// ENOTDIR counts as missing because a parent component that is no directory means nothing can
// exist at the path.
[[noreturn]] void throwForErrno(const QString &path, int code)
{
    throw DocumentPreviewError(code == ENOENT || code == ENOTDIR ? Case::Missing : Case::Unreadable, path, code);
}

/// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

PreviewFileReader::Identity PreviewFileReader::identify(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A C string ends at its first NUL, so a name with one inside would reach the system call
    // shortened and name another file.
    if (encoded.isEmpty() || encoded.contains('\0'))
        throw DocumentPreviewError(Case::BadRequest, path);
    struct stat info{};
    if (::stat(encoded.constData(), &info) != 0)
        throwForErrno(path, errno);
    if (!S_ISREG(info.st_mode))
        throw DocumentPreviewError(Case::NotRegularFile, path);
    return {info.st_dev, info.st_ino};
}

QByteArray PreviewFileReader::read(const QString &path, std::optional<Identity> expected, qint64 limit)
{
    Q_ASSERT(limit >= 0);
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0'))
        throw DocumentPreviewError(Case::BadRequest, path);
    const Descriptor fd(::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // Copied before anything else runs that could overwrite errno.
        const int code = errno;
        // ELOOP: the last component is a symbolic link now.
        if (code == ELOOP)
            throw DocumentPreviewError(expected ? Case::Changed : Case::Refused, path, code);
        throwForErrno(path, code);
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        throwForErrno(path, errno);
    if (!S_ISREG(info.st_mode))
        throw DocumentPreviewError(Case::NotRegularFile, path);
    if (expected && (info.st_dev != expected->device || info.st_ino != expected->inode))
        throw DocumentPreviewError(Case::Changed, path);
    if (info.st_size > limit)
        throw DocumentPreviewError(Case::TooLarge, path);
    // A regular file does not block; clearing the flag keeps reads plain on file systems that honour it anyway.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    // The size may change while reading: read at most one byte past the limit to tell a grown file.
    QByteArray data;
    // The spare byte lets an unchanged file finish without growing: 100 bytes fill 100 of 101, and
    // the next read returns 0.
    data.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > limit)
                throw DocumentPreviewError(Case::TooLarge, path);
            // Growth stops at limit + 1. With limit 10 and a full buffer of 5 this gives min(11,
            // 14) = 11, and an eleventh byte then throws TooLarge.
            data.resize(std::min<qsizetype>(qsizetype(limit) + 1, data.size() * 2 + 4096));
        }
        const ssize_t got = ::read(fd.get(), data.data() + filled, size_t(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwForErrno(path, errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        throw DocumentPreviewError(Case::TooLarge, path);
    data.truncate(filled);
    return data;
}

} // namespace zelvo
