#include "kit/coordinator/core/empty_file_creation.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

// errno right after the failed call; a call that failed without setting it is reported as an I/O error.
int capturedErrno()
{
    const int code = errno;
    return code > 0 ? code : EIO;
}

} // namespace

PosixError::PosixError(int code, QString path)
    : m_code(code)
    , m_path(std::move(path))
{
}

const char *PosixError::what() const noexcept
{
    return std::strerror(m_code);
}

CreatedEmptyFileIdentity createEmptyFileExclusivelyWithOpen(const QString &path)
{
    // The path as the bytes the file system knows it by. O_EXCL also refuses a symbolic link, dangling or not, so
    // nothing is ever created through one.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw PosixError(capturedErrno(), path);
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        const int code = capturedErrno();
        ::close(fd);
        throw PosixError(code, path);
    }
    ::close(fd);
    return {quint64(info.st_ino), qint64(info.st_dev)};
}

} // namespace zelvo
