#include "kit/fileops/file_system.h"

#include "kit/vocabulary/kit_localization.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace zelvo {

namespace {

/// The errors a file operation meets in practice, described in the interface language (the system's own texts
/// follow its locale, not ours). Each source text is a key of the core library's catalogs.
const char *fileErrorSourceText(int code)
{
    switch (code) {
    case EACCES: return QT_TRANSLATE_NOOP("Kit", "权限不足");
    case EPERM: return QT_TRANSLATE_NOOP("Kit", "不允许的操作");
    case EROFS: return QT_TRANSLATE_NOOP("Kit", "只读文件系统");
    case ENOSPC: return QT_TRANSLATE_NOOP("Kit", "设备上没有剩余空间");
    case EDQUOT: return QT_TRANSLATE_NOOP("Kit", "超出磁盘配额");
    case ENOENT: return QT_TRANSLATE_NOOP("Kit", "没有那个文件或目录");
    case EEXIST: return QT_TRANSLATE_NOOP("Kit", "文件已存在");
    case EXDEV: return QT_TRANSLATE_NOOP("Kit", "不能跨设备移动");
    case ENAMETOOLONG: return QT_TRANSLATE_NOOP("Kit", "文件名过长");
    case EBUSY: return QT_TRANSLATE_NOOP("Kit", "设备或资源忙");
    case EIO: return QT_TRANSLATE_NOOP("Kit", "输入/输出错误");
    case ENOTDIR: return QT_TRANSLATE_NOOP("Kit", "不是目录");
    case EISDIR: return QT_TRANSLATE_NOOP("Kit", "是一个目录");
    case ENOTEMPTY: return QT_TRANSLATE_NOOP("Kit", "目录非空");
    default: return nullptr;
    }
}

} // namespace

QString fileErrorDescription(int code)
{
    if (const char *source = fileErrorSourceText(code))
        return KitLocalization::text(source);
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

namespace {

int lastError()
{
    return errno != 0 ? errno : EIO;
}

// Closes a descriptor on every path out of a call; the errno of a failed close is of no use to callers.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives up the descriptor, to a new owner.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports the failure, which on some file systems is where a failed write shows.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : lastError();
    }

private:
    int m_fd;
};

int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        data += written;
        size -= written;
    }
    return 0;
}

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

FileIdentity::Type typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileIdentity::Type::Regular;
    if (S_ISDIR(mode))
        return FileIdentity::Type::Directory;
    if (S_ISLNK(mode))
        return FileIdentity::Type::SymbolicLink;
    return FileIdentity::Type::Other;
}

void fileIdentityFromStat(const struct stat &info, FileIdentity *out)
{
    out->deviceID = static_cast<qint64>(info.st_dev);
    out->inode = static_cast<qint64>(info.st_ino);
    out->sizeBytes = static_cast<qint64>(info.st_size);
    out->mtimeNanos = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    out->type = typeOf(info.st_mode);
}

// Pairs of (source device, target device), two devices, between which the kernel refused to copy (copy_file_range
// gave EXDEV): their copies go through the buffer at once. Kept for the process: should a device number
// come to name another file system, its copies only take the buffer where the kernel could have done them. The target's
// device is known before its copy only as the device of the folder the last copy went into.
class KernelCopyRefusals
{
public:
    // Whether the copy from `from` into `folder` should skip the kernel, judged by the device the last copy into that
    // folder found there: a guess that spares looking at the new file before its data is in. A wrong guess costs only
    // a refused kernel call or a copy through the buffer that the kernel could have made.
    bool refusedInto(dev_t from, const QByteArray &folder)
    {
        const std::lock_guard lock(m_mutex);
        if (folder != m_lastFolder)
            return false;
        return std::find(m_pairs.cbegin(), m_pairs.cend(), std::pair(from, m_lastFolderDevice)) != m_pairs.cend();
    }
    void noteFolder(const QByteArray &folder, dev_t device)
    {
        const std::lock_guard lock(m_mutex);
        m_lastFolder = folder;
        m_lastFolderDevice = device;
    }
    void remember(dev_t from, dev_t to)
    {
        const std::lock_guard lock(m_mutex);
        if (std::find(m_pairs.cbegin(), m_pairs.cend(), std::pair(from, to)) == m_pairs.cend()
            && m_pairs.size() < maximumPairs)
            m_pairs.emplace_back(from, to);
    }

private:
    static constexpr size_t maximumPairs = 64;
    std::mutex m_mutex;
    std::vector<std::pair<dev_t, dev_t>> m_pairs;
    QByteArray m_lastFolder;
    dev_t m_lastFolderDevice = 0;
};

KernelCopyRefusals &kernelCopyRefusals()
{
    static KernelCopyRefusals refusals;
    return refusals;
}

bool kernelCopyUnsupported(int code)
{
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF
        || code == ETXTBSY;
}

// The source of a copy is opened non-blocking, so that a pipe put in the file's place cannot hang the open. Local file
// systems read a regular file the same either way; one that answers EAGAIN has the flag taken off and is asked again,
// once: whether the flag was still on says whether this was the first time, so a file system that keeps answering
// EAGAIN fails the copy instead of spinning.
bool clearCopySourceNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Copies the rest of `in` into `out`, in kernel space where the file systems allow it (copy_file_range), else
// through a large buffer. `in` is described by `source`; `kernelCopy` false goes to the buffer at once. The copy
// ends at the end of the file, or once it holds the `source.st_size` bytes of a file that said it had some: a file
// that grew meanwhile no longer has the size it was copied at, which the caller's check after the copy finds.
int copyData(int in, int out, const struct stat &source, bool kernelCopy, bool *kernelRefused)
{
    constexpr size_t bufferSize = size_t(1) << 20;
    // One buffer per thread, kept between copies: a buffer this large is mapped and unmapped by the allocator each
    // time, which costs more than copying a small file.
    thread_local std::unique_ptr<char[]> buffer;
    const qint64 expected = static_cast<qint64>(source.st_size);
    qint64 copiedBytes = 0;
    const auto startBuffered = [&] {
        if (!buffer)
            buffer.reset(new char[bufferSize]);
        // Read-ahead advice pays only for what takes more than one read.
        if (expected > qint64(bufferSize))
            ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    };
    if (!kernelCopy)
        startBuffered();
    for (;;) {
        if (expected > 0 && copiedBytes >= expected)
            return 0;
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (copied == 0)
                return 0;
            if (copied > 0) {
                copiedBytes += copied;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                if (clearCopySourceNonBlocking(in))
                    continue;
                return EAGAIN;
            }
            if (kernelCopyUnsupported(errno)) {
                // Refused from the start because the files lie on two file systems: so will every copy between them.
                *kernelRefused = copiedBytes == 0 && errno == EXDEV;
                kernelCopy = false;
                startBuffered();
                continue;
            }
            return lastError();
        }
        const ssize_t got = ::read(in, buffer.get(), bufferSize);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                if (clearCopySourceNonBlocking(in))
                    continue;
                return EAGAIN;
            }
            return lastError();
        }
        if (const int result = writeAll(out, buffer.get(), got))
            return result;
        copiedBytes += got;
    }
}

class PosixFileSystem final : public FileSystem
{
public:
    int stat(const QString &path, FileIdentity *out) override
    {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return lastError();
        if (out)
            fileIdentityFromStat(info, out);
        return 0;
    }

    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                        RENAME_NOREPLACE)
            != 0)
            return lastError();
        return 0;
    }

    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            return lastError();
        return 0;
    }

    int link(const QString &from, const QString &to) override
    {
        // linkat without AT_SYMLINK_FOLLOW names the link itself, never its target.
        if (::linkat(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(), 0)
            != 0)
            return lastError();
        return 0;
    }

    int unlink(const QString &path) override
    {
        return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : lastError();
    }

    int makeDirectory(const QString &path) override
    {
        return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : lastError();
    }

    int removeDirectory(const QString &path) override
    {
        return ::rmdir(QFile::encodeName(path).constData()) == 0 ? 0 : lastError();
    }

    int createFile(const QString &path, const QByteArray &contents) override
    {
        const QByteArray name = QFile::encodeName(path);
        FileDescriptor fd(openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (!fd.valid())
            return lastError();
        int result = writeAll(fd.get(), contents.constData(), contents.size());
        if (result == 0 && ::fsync(fd.get()) != 0)
            result = lastError();
        if (const int closed = fd.close(); result == 0)
            result = closed;
        if (result != 0)
            ::unlink(name.constData()); // made exclusively just now: it is ours and holds nothing of the user's
        return result;
    }

    int copyFile(const QString &from, const QString &to) override { return copyDescribed(from, to, nullptr, true); }

    int copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy) override
    {
        return copyDescribed(from, to, copy, true);
    }

    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override
    {
        return copyDescribed(from, to, copy, false);
    }

    int syncFile(const QString &path) override { return syncOpened(path, O_RDONLY | O_NOFOLLOW, ::fsync); }

    bool syncsCopiesTogether(const QString &folder) const override
    {
        static const std::pair<int, int> kernel = runningKernel();
        struct statfs info {};
        if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
            return false;
        // f_type's width differs between architectures; the magic numbers are 32-bit.
        return syncfsCoversFiles(qint64(quint32(info.f_type)), kernel.first, kernel.second);
    }

    bool takesConcurrentCalls() const override { return true; }

    int syncFileSystem(const QString &folder) override
    {
        return syncOpened(folder, O_RDONLY | O_DIRECTORY, ::syncfs);
    }

    std::shared_ptr<VolumeHold> holdVolume(const QString &folder) override
    {
        FileDescriptor fd(openRetrying(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY));
        if (!fd.valid())
            return nullptr;
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            return nullptr;
        return std::make_shared<OpenVolume>(folder, qint64(info.st_dev), fd.release());
    }

    int syncHeldVolume(const VolumeHold &hold) override
    {
        // Only a hold of ours keeps the folder open since it was taken; opening it now would miss the errors that
        // another sync of the volume has seen meanwhile.
        const auto *open = dynamic_cast<const OpenVolume *>(&hold);
        if (!open)
            return EINVAL;
        return ::syncfs(open->fd()) == 0 ? 0 : lastError();
    }

    int syncDirectory(const QString &path) override { return syncOpened(path, O_RDONLY | O_DIRECTORY, ::fsync); }

    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        FileDescriptor fd(openRetrying(QFile::encodeName(path), O_RDONLY));
        if (!fd.valid())
            return lastError();
        QByteArray data;
        char buffer[1 << 16];
        while (data.size() < limit) {
            const qint64 wanted = std::min<qint64>(sizeof buffer, limit - data.size());
            const ssize_t got = ::read(fd.get(), buffer, static_cast<size_t>(wanted));
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return lastError();
            }
            data.append(buffer, got);
        }
        if (out)
            *out = data;
        return 0;
    }

private:
    // A volume held through an open descriptor of one of its folders.
    class OpenVolume final : public VolumeHold
    {
    public:
        OpenVolume(const QString &folder, qint64 device, int fd) : VolumeHold(folder, device), m_fd(fd)
        {
        }
        int fd() const { return m_fd.get(); }

    private:
        FileDescriptor m_fd;
    };

    // The running kernel's major and minor version; (0, 0) when unknown.
    static std::pair<int, int> runningKernel()
    {
        struct utsname name {};
        int major = 0;
        int minor = 0;
        if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
            return {0, 0};
        return {major, minor};
    }

    // Opens the path with `flags` and runs `sync` (fsync or syncfs) on it.
    static int syncOpened(const QString &path, int flags, int (*sync)(int))
    {
        FileDescriptor fd(openRetrying(QFile::encodeName(path), flags));
        if (!fd.valid())
            return lastError();
        if (sync(fd.get()) != 0)
            return lastError();
        return 0;
    }

    // The new file is looked at once, after its data, permission bits and times are in: that serves the copy's
    // description and what the kernel's refusal teaches about the pair of devices.
    static int copyDescribed(const QString &from, const QString &to, FileIdentity *copy, bool sync)
    {
        // Non-blocking, so that a pipe put in the file's place cannot hang us (see `clearCopySourceNonBlocking`).
        FileDescriptor in(openRetrying(QFile::encodeName(from), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        if (!in.valid())
            return errno == ELOOP ? EINVAL : lastError();
        struct stat info {};
        if (::fstat(in.get(), &info) != 0)
            return lastError();
        if (S_ISDIR(info.st_mode))
            return EISDIR;
        if (!S_ISREG(info.st_mode))
            return EINVAL;
        const QByteArray target = QFile::encodeName(to);
        // Made with the source's permission bits, its owner's write among them, where the copy is looked at
        // afterwards anyway (the file mode creation mask may take some away, which that look finds): a copy that
        // has them needs no change of mode.
        const mode_t wantedMode = info.st_mode & 07777;
        const bool described = copy != nullptr;
        FileDescriptor out(openRetrying(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                        described ? mode_t(copyCreationMode(wantedMode)) : 0600));
        if (!out.valid())
            return lastError();
        const QByteArray folder = target.left(std::max<qsizetype>(target.lastIndexOf('/'), 0));
        const bool kernelCopy = !kernelCopyRefusals().refusedInto(info.st_dev, folder);
        bool kernelRefused = false;
        if (const int result = copyData(in.get(), out.get(), info, kernelCopy, &kernelRefused)) {
            struct stat made {};
            if (kernelRefused && ::fstat(out.get(), &made) == 0)
                learnFromCopy(made, info.st_dev, folder, true);
            return result;
        }
        // Permission bits after the data, so a read-only source does not lock us out of our own copy while writing it.
        if (!described && ::fchmod(out.get(), wantedMode) != 0)
            return lastError();
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(out.get(), times) != 0)
            return lastError();
        if (described || kernelRefused) {
            struct stat made {};
            if (::fstat(out.get(), &made) != 0)
                return lastError();
            // A change of mode leaves the data and the times as they are: the description stays true.
            if (described && (made.st_mode & 07777) != wantedMode && ::fchmod(out.get(), wantedMode) != 0)
                return lastError();
            learnFromCopy(made, info.st_dev, folder, kernelRefused);
            if (copy)
                fileIdentityFromStat(made, copy);
        }
        if (sync && ::fsync(out.get()) != 0)
            return lastError();
        return out.close();
    }

    // What a copy into `folder` found there: the device its next copies are judged by, and, when the kernel refused
    // to copy between two devices, that pair.
    static void learnFromCopy(const struct stat &made, dev_t sourceDevice, const QByteArray &folder, bool refused)
    {
        kernelCopyRefusals().noteFolder(folder, made.st_dev);
        if (refused && sourceDevice != made.st_dev)
            kernelCopyRefusals().remember(sourceDevice, made.st_dev);
    }
};

} // namespace

int FileSystem::copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy)
{
    if (const int copied = copyFile(from, to))
        return copied;
    if (copy && stat(to, copy) != 0)
        return EIO;
    return 0;
}

int FileSystem::copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy)
{
    return copyFileDescribingCopy(from, to, copy);
}

int FileSystem::syncFile(const QString &)
{
    return 0;
}

bool FileSystem::syncsCopiesTogether(const QString &) const
{
    return false;
}

bool FileSystem::takesConcurrentCalls() const
{
    return false;
}

int FileSystem::canonicalPath(const QString &path, QString *out)
{
    Q_ASSERT_X(out, "FileSystem::canonicalPath", "a place for the result");
    errno = 0;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return lastError();
    *out = QFile::decodeName(resolved.get());
    return 0;
}

bool syncfsCoversFiles(qint64 fileSystemType, int kernelMajor, int kernelMinor)
{
    // statfs(2)'s magic numbers: ext2, ext3 and ext4 share one.
    constexpr qint64 ext4 = 0xEF53;
    constexpr qint64 xfs = 0x58465342;
    constexpr qint64 btrfs = 0x9123683E;
    constexpr qint64 f2fs = 0xF2F52010;
    constexpr qint64 tmpfs = 0x01021994;
    if (kernelMajor < 5 || (kernelMajor == 5 && kernelMinor < 17))
        return false;
    switch (fileSystemType) {
    case ext4:
    case xfs:
    case btrfs:
    case f2fs:
    case tmpfs:
        return true;
    default:
        return false;
    }
}

unsigned copyCreationMode(unsigned sourceMode)
{
    return (sourceMode & 0777) | S_IRUSR | S_IWUSR;
}

int FileSystem::syncFileSystem(const QString &)
{
    return ENOSYS;
}

std::shared_ptr<VolumeHold> FileSystem::holdVolume(const QString &folder)
{
    return std::make_shared<VolumeHold>(folder);
}

int FileSystem::syncHeldVolume(const VolumeHold &hold)
{
    return syncFileSystem(hold.folder());
}

namespace {
std::atomic<quint64> volumeHoldsTaken{0};
} // namespace

VolumeHold::VolumeHold(QString folder, qint64 device)
    : m_folder(std::move(folder)), m_device(device), m_order(++volumeHoldsTaken)
{
}

VolumeHold::~VolumeHold() = default;

std::shared_ptr<FileSystem> FileSystem::posix()
{
    static const std::shared_ptr<FileSystem> instance = std::make_shared<PosixFileSystem>();
    return instance;
}

} // namespace zelvo
