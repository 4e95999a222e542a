// The file operations on import folders: making one, copying a dropped file or folder into it with proof that the
// copy is complete, writing a data file into it, and removing one file or a whole import folder safely.

#include "kit/apply/apply_engine.h"

#include "kit/apply/external_import_failure.h"
#include "kit/base/log.h"
#include "kit/base/path_normalization.h"
#include "kit/database/file_stat.h"
#include "kit/fileops/file_system.h"
#include "kit/fileref/own_file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

/// Every item of a file or folder tree, keyed by its path relative to the top ("" is the top itself).
using ImportManifest = std::map<QString, FileStat>;

QByteArray importEncoded(const QString &path)
{
    return QFile::encodeName(path);
}

/// The path with links resolved when it exists, else as written; always cleaned.
QString importResolvedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (char *resolved = ::realpath(importEncoded(clean).constData(), nullptr)) {
        const QString result = QFile::decodeName(resolved);
        ::free(resolved);
        return result;
    }
    return clean;
}

bool importPathIsWithin(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

void importCheckCancelled(const ApplyEngine::ImportCancellation &cancelled)
{
    if (cancelled && cancelled())
        throw ExternalImportCancelled();
}

/// The names inside a folder, read through a descriptor opened without following a link. A folder that cannot be
/// read is an error, never an empty folder.
QStringList importFolderEntries(const QString &folder)
{
    const int fd = ::open(importEncoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw ExternalImportFileError(folder, errno);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int code = errno;
        ::close(fd);
        throw ExternalImportFileError(folder, code);
    }
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
        errno = 0;
    }
    const int code = errno;
    ::closedir(dir);
    if (code != 0)
        throw ExternalImportFileError(folder, code);
    names.sort();
    return names;
}

FileIdentity importIdentity(FileSystem &files, const QString &path)
{
    FileIdentity identity;
    if (const int code = files.stat(path, &identity))
        throw ExternalImportFileError(path, code);
    return identity;
}

/// Adds `path` (and, for a folder, everything below it) to `manifest` under `key`. A link or a special file anywhere
/// is refused.
void importDescribe(FileSystem &files, const QString &path, const QString &key, ImportManifest &manifest,
                    const ApplyEngine::ImportCancellation &cancelled)
{
    importCheckCancelled(cancelled);
    const FileIdentity identity = importIdentity(files, path);
    if (identity.type != FileIdentity::Type::Regular && identity.type != FileIdentity::Type::Directory)
        throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem, path);
    try {
        manifest[key] = FileStat::at(path);
    } catch (const FileStatError &error) {
        throw ExternalImportFileError(error.path(), error.code());
    }
    if (identity.type != FileIdentity::Type::Directory)
        return;
    for (const QString &name : importFolderEntries(path))
        importDescribe(files, path + QLatin1Char('/') + name, key.isEmpty() ? name : key + QLatin1Char('/') + name,
                       manifest, cancelled);
}

ImportManifest importManifest(FileSystem &files, const QString &path, const ApplyEngine::ImportCancellation &cancelled)
{
    ImportManifest manifest;
    importDescribe(files, path, QString(), manifest, cancelled);
    return manifest;
}

bool importSameKeys(const ImportManifest &a, const ImportManifest &b)
{
    if (a.size() != b.size())
        return false;
    for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
        if (left->first != right->first)
            return false;
    }
    return true;
}

/// Copies one item as it is on disk: a folder with everything in it, a regular file with its data, a link as a link
/// (so nothing outside is read through it; the manifests then refuse it). A special file is refused.
void importCopyItem(FileSystem &files, const QString &from, const QString &to,
                    const ApplyEngine::ImportCancellation &cancelled)
{
    importCheckCancelled(cancelled);
    const FileIdentity identity = importIdentity(files, from);
    switch (identity.type) {
    case FileIdentity::Type::Regular:
        if (const int code = files.copyFile(from, to))
            throw ExternalImportFileError(to, code);
        return;
    case FileIdentity::Type::Directory:
        if (const int code = files.makeDirectory(to))
            throw ExternalImportFileError(to, code);
        for (const QString &name : importFolderEntries(from))
            importCopyItem(files, from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, cancelled);
        return;
    case FileIdentity::Type::SymbolicLink: {
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(importEncoded(from).constData(), target.data(), size_t(target.size()));
        if (length < 0)
            throw ExternalImportFileError(from, errno);
        target.truncate(length);
        if (::symlink(target.constData(), importEncoded(to).constData()) != 0)
            throw ExternalImportFileError(to, errno);
        return;
    }
    case FileIdentity::Type::Other:
        break;
    }
    throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem, from);
}

int importOpenForReading(const QString &path)
{
    return ::open(importEncoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

qint64 importReadSome(int fd, char *buffer, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, buffer + total, size_t(size - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

/// Byte for byte, read without following links.
bool importSameContents(const QString &a, const QString &b, const ApplyEngine::ImportCancellation &cancelled)
{
    const int left = importOpenForReading(a);
    const int right = importOpenForReading(b);
    bool same = left >= 0 && right >= 0;
    constexpr qint64 chunk = 1 << 20;
    QByteArray leftBuffer(chunk, Qt::Uninitialized);
    QByteArray rightBuffer(chunk, Qt::Uninitialized);
    while (same) {
        if (cancelled && cancelled())
            break;
        const qint64 leftSize = importReadSome(left, leftBuffer.data(), chunk);
        const qint64 rightSize = importReadSome(right, rightBuffer.data(), chunk);
        if (leftSize < 0 || leftSize != rightSize
            || std::memcmp(leftBuffer.constData(), rightBuffer.constData(), size_t(leftSize)) != 0)
            same = false;
        else if (leftSize < chunk)
            break;
    }
    if (left >= 0)
        ::close(left);
    if (right >= 0)
        ::close(right);
    importCheckCancelled(cancelled);
    return same;
}

/// Removes `name` inside the folder `parentFd` with everything below it, never following a link: each folder is
/// opened relative to its parent with O_NOFOLLOW, so a link put in a folder's place mid-removal is removed as a link.
void importRemoveTreeAt(int parentFd, const QByteArray &name)
{
    if (::unlinkat(parentFd, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR *dir = ::fdopendir(fd)) {
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray child(entry->d_name);
            if (child != "." && child != "..")
                names.append(child);
        }
        for (const QByteArray &child : names)
            importRemoveTreeAt(fd, child);
        ::closedir(dir); // closes fd
    } else {
        ::close(fd);
    }
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

bool importIsUuidName(const QString &name)
{
    return name.size() == 36 && !QUuid::fromString(name).isNull();
}

/// The name a copy has inside its import directory until it is proven whole.
constexpr char kImportInProgressName[] = ".zelvo-copy-in-progress";

/// Holds an exclusive advisory lock on an import directory while a copy is made into it, so that a sweep of
/// interrupted imports (in this or another process) leaves it alone. The lock goes with the process, killed or not.
class ImportDirectoryLock
{
public:
    explicit ImportDirectoryLock(const QString &directory)
        : m_fd(::open(importEncoded(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0)
            qCWarning(lcApply) << "import: could not lock" << directory << fileErrorDescription(errno);
    }
    ~ImportDirectoryLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ImportDirectoryLock(const ImportDirectoryLock &) = delete;
    ImportDirectoryLock &operator=(const ImportDirectoryLock &) = delete;

private:
    int m_fd;
};

} // namespace

QString ApplyEngine::createShelfImportDirectory(const QString &root, const std::shared_ptr<FileSystem> &files)
{
    Q_ASSERT(!root.isEmpty());
    const std::shared_ptr<FileSystem> fs = files ? files : FileSystem::posix();
    if (!QDir().mkpath(root))
        throw ExternalImportFileError(root, errno != 0 ? errno : EIO);
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = QDir::cleanPath(root) + QLatin1Char('/') + name;
    if (const int code = fs->makeDirectory(path))
        throw ExternalImportFileError(path, code);
    return path;
}

QString ApplyEngine::copyExternalImport(const QString &source, const QString &directory,
                                        const ImportCancellation &cancelled, const std::shared_ptr<FileSystem> &files)
{
    const std::shared_ptr<FileSystem> fs = files ? files : FileSystem::posix();
    // A dropped link stands for what it points to; below that, nothing is ever read through a link.
    const QString given = QDir::cleanPath(source);
    const QString sourcePath = importResolvedPath(given);
    if (importPathIsWithin(importResolvedPath(directory), sourcePath))
        throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem, source);

    const ImportManifest first = importManifest(*fs, sourcePath, cancelled);
    const QString target = QDir::cleanPath(directory) + QLatin1Char('/') + QFileInfo(given).fileName();
    // Written under a name of its own first, so that the copy appears under its real name only once proven whole.
    // The import folder is new and holds this one copy, so a fixed short name cannot meet another file (nor make a
    // long name too long).
    const QString partial = QDir::cleanPath(directory) + QLatin1Char('/') + QLatin1String(kImportInProgressName);
    const ImportDirectoryLock copying(directory);
    importCopyItem(*fs, sourcePath, partial, cancelled);
    if (importManifest(*fs, sourcePath, cancelled) != first)
        throw ExternalImportFailure(ExternalImportFailure::Case::ChangedSource, source);
    const ImportManifest copied = importManifest(*fs, partial, cancelled);
    if (!importSameKeys(first, copied))
        throw ExternalImportFailure(ExternalImportFailure::Case::IncompleteCopy, source);
    for (const auto &[key, stat] : first) {
        importCheckCancelled(cancelled);
        if (copied.at(key).sizeBytes != stat.sizeBytes)
            throw ExternalImportFailure(ExternalImportFailure::Case::IncompleteCopy, source);
        const QString from = key.isEmpty() ? sourcePath : sourcePath + QLatin1Char('/') + key;
        const QString to = key.isEmpty() ? partial : partial + QLatin1Char('/') + key;
        if (importIdentity(*fs, from).type == FileIdentity::Type::Regular && !importSameContents(from, to, cancelled))
            throw ExternalImportFailure(ExternalImportFailure::Case::IncompleteCopy, source);
    }
    if (importManifest(*fs, sourcePath, cancelled) != first)
        throw ExternalImportFailure(ExternalImportFailure::Case::ChangedSource, source);
    if (const int code = fs->renameNoReplace(partial, target))
        throw ExternalImportFileError(target, code);
    if (const int code = fs->syncDirectory(directory))
        throw ExternalImportFileError(directory, code);
    return target;
}

QString ApplyEngine::writeShelfImport(const QByteArray &data, const QString &name, const QString &directory,
                                      const std::shared_ptr<FileSystem> &files)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QChar(0)))
        throw ExternalImportFailure(ExternalImportFailure::Case::UnsupportedItem, name);
    const std::shared_ptr<FileSystem> fs = files ? files : FileSystem::posix();
    const QString path = QDir::cleanPath(directory) + QLatin1Char('/') + name;
    if (const int code = fs->createFile(path, data))
        throw ExternalImportFileError(path, code);
    return path;
}

void ApplyEngine::discardShelfImport(const QString &file, const QString &directory)
{
    const QString folder = QDir::cleanPath(directory);
    const QString path = QDir::cleanPath(file);
    if (!path.startsWith(folder + QLatin1Char('/')))
        return;
    const QString resolvedFolder = importResolvedPath(folder);
    const QString resolvedParent = importResolvedPath(QFileInfo(path).path());
    if (!importPathIsWithin(resolvedParent, resolvedFolder))
        return;
    // The file itself is unlinked as it is (a link is removed as a link); a folder is never removed here.
    if (::unlink(importEncoded(resolvedParent + QLatin1Char('/') + QFileInfo(path).fileName()).constData()) != 0
        && errno != ENOENT)
        qCWarning(lcApply) << "import: could not remove" << path << fileErrorDescription(errno);
}

void ApplyEngine::discardExternalImportDirectory(const QString &path, const QString &root,
                                                  const std::shared_ptr<OwnFileOperations> &ownOperations)
{
    const QString trimmed = QDir::cleanPath(path);
    const QString name = QFileInfo(trimmed).fileName();
    // Only the folders made for an import carry a UUID as their name; anything else is the user's.
    if (!importIsUuidName(name) || root.isEmpty())
        return;
    // A UUID-named folder anywhere else is the user's too: the folder must lie directly in the import root.
    const QString parent = importResolvedPath(QFileInfo(trimmed).path());
    if (parent != importResolvedPath(root))
        return;
    const int parentFd = ::open(importEncoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    struct stat info {};
    const QByteArray encodedName = importEncoded(name);
    if (::fstatat(parentFd, encodedName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
        (ownOperations ? *ownOperations : *OwnFileOperations::shared())
            .record(OwnFileOperations::Kind::Remove, parent + QLatin1Char('/') + name);
        importRemoveTreeAt(parentFd, encodedName);
    }
    ::close(parentFd);
}

int ApplyEngine::sweepInterruptedExternalImports(const QString &root,
                                                 const std::shared_ptr<OwnFileOperations> &ownOperations)
{
    Q_ASSERT(!root.isEmpty());
    if (root.isEmpty())
        return 0;
    const QString folder = importResolvedPath(root);
    const int rootFd = ::open(importEncoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return 0; // no import folder yet: nothing was ever imported into it
    QList<QByteArray> candidates;
    if (DIR *dir = ::fdopendir(::dup(rootFd))) {
        while (const dirent *entry = ::readdir(dir)) {
            if (importIsUuidName(QFile::decodeName(entry->d_name)))
                candidates.append(QByteArray(entry->d_name));
        }
        ::closedir(dir);
    }
    OwnFileOperations &operations = ownOperations ? *ownOperations : *OwnFileOperations::shared();
    int swept = 0;
    for (const QByteArray &name : candidates) {
        // Opened without following a link: a link named like an import directory is the user's.
        const int fd = ::openat(rootFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat partial {};
        // A copy that is still being made holds the directory's lock.
        if (::fstatat(fd, kImportInProgressName, &partial, AT_SYMLINK_NOFOLLOW) == 0
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const QString directory = folder + QLatin1Char('/') + QFile::decodeName(name);
            operations.record(OwnFileOperations::Kind::Remove,
                              directory + QLatin1Char('/') + QLatin1String(kImportInProgressName));
            importRemoveTreeAt(fd, QByteArray(kImportInProgressName));
            if (::fstatat(fd, kImportInProgressName, &partial, AT_SYMLINK_NOFOLLOW) != 0) {
                ++swept;
                qCInfo(lcApply) << "import: removed a copy left unfinished in" << directory;
                // Only an empty directory goes: anything else in it is not the interrupted copy.
                operations.record(OwnFileOperations::Kind::Remove, directory);
                ::unlinkat(rootFd, name.constData(), AT_REMOVEDIR);
            }
        }
        ::close(fd);
    }
    ::close(rootFd);
    return swept;
}

} // namespace zelvo
