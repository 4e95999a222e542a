#include "kit/fileops/safe_file_operations.h"

#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/gui_thread.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/fileops/trash_locations.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace zelvo {

namespace {

using Type = FileIdentity::Type;

// A name with its ".trashinfo" must still fit in one path component.
constexpr int maximumNameBytes = 255;
const QString trashInfoSuffix = QStringLiteral(".trashinfo");
constexpr int trashNameAttempts = 10000;
// Coarsest modification-time resolution of the file systems we copy to (FAT keeps two seconds).
constexpr qint64 copiedTimeTolerance = 2'000'000'000LL;

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Errors by which renameat2 says the file system cannot rename without replacing.
bool noReplaceUnsupported(int code)
{
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM;
}

// Errors by which link says the file system has no hard links (FAT gives EPERM).
bool linkUnsupported(int code)
{
    return code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
}

// The longest prefix of `text` that fits in `maxBytes` of UTF-8 and ends on a character boundary, so a letter
// with its combining marks or a surrogate pair is never split.
QString prefixWithinBytes(const QString &text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype best = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (text.left(at).toUtf8().size() > maxBytes)
            break;
        best = at;
    }
    return text.left(best);
}

std::optional<QString> realPathOf(const QString &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// Device of the path or, when it does not exist yet, of its nearest existing folder; symbolic links followed.
std::optional<qint64> deviceOfNearest(QString path)
{
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            return static_cast<qint64>(info.st_dev);
        const QString parent = parentOf(path);
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

// An existing folder that we may use as a Trash folder: a real folder (not a link) that belongs to us.
bool isOwnPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
}

class Operations
{
public:
    explicit Operations(FileSystem &fs) : m_fs(fs) {}

    /// Makes durable the entries of the folders made above a folder (and the folder's own) that a move's target
    /// lies in, before the move's source goes: 0 or the errno of the sync that failed. Unset, nothing is synced.
    std::function<int(const QString &folder)> madeFoldersDurable;

    std::optional<FileIdentity> identity(const QString &path) const
    {
        FileIdentity result;
        if (m_fs.stat(path, &result) != 0)
            return std::nullopt;
        return result;
    }

    // Renames within one file system without ever replacing `to`; EXDEV is returned as it is.
    int renameWithoutReplace(const QString &from, const QString &to)
    {
        const int result = m_fs.renameNoReplace(from, to);
        if (result == 0 || result == EEXIST || result == EXDEV || !noReplaceUnsupported(result))
            return result;
        const std::optional<FileIdentity> source = identity(from);
        if (!source)
            return ENOENT;
        if (source->type == Type::Directory)
            return moveFolderOntoPlaceholder(from, to);
        return moveFileByLink(from, to, *source);
    }

    int moveFileByLink(const QString &from, const QString &to, const FileIdentity &source)
    {
        const int linked = m_fs.link(from, to);
        if (linked == EEXIST)
            return EEXIST;
        if (linked != 0)
            return linkUnsupported(linked) ? moveFileOntoPlaceholder(from, to) : linked;
        const int removed = m_fs.unlink(from);
        if (removed == 0)
            return 0;
        // The file must keep the one name it had: take back the name we added.
        if (const std::optional<FileIdentity> target = identity(to); target && target->sameFile(source))
            m_fs.unlink(to);
        return removed;
    }

    // Without RENAME_NOREPLACE and hard links, an empty file created exclusively claims the name; replacing that
    // file of ours is then safe.
    int moveFileOntoPlaceholder(const QString &from, const QString &to)
    {
        if (const int created = m_fs.createFile(to, {}))
            return created;
        const int renamed = m_fs.renameOverOwnPlaceholder(from, to);
        if (renamed != 0) {
            if (const std::optional<FileIdentity> now = identity(to);
                now && now->type == Type::Regular && now->sizeBytes == 0)
                m_fs.unlink(to);
        }
        return renamed;
    }

    // rename(2) replaces only an empty folder with a folder; an empty folder made exclusively is ours to replace.
    int moveFolderOntoPlaceholder(const QString &from, const QString &to)
    {
        if (const int made = m_fs.makeDirectory(to))
            return made;
        const int renamed = m_fs.renameOverOwnPlaceholder(from, to);
        // rmdir removes the placeholder only while it is still empty.
        if (renamed != 0)
            m_fs.removeDirectory(to);
        return renamed;
    }

    // Copies the regular file `from` into the tagged temporary of `to` (synced or not, as `synced` says) and checks
    // the copy against `source`: 0 with `made` describing the copy, or an errno with the temporary gone (but for an
    // EEXIST that is not ours). An unsynced copy is of a pending move, which looks at its source again before the copy
    // gets its name (`finishMoves`): a source changed while it was copied shows then, so it is not looked at here.
    int copyToTemporary(const QString &from, const QString &temporary, const FileIdentity &source, bool synced,
                        FileIdentity *made)
    {
        const auto copyOnce = [&] {
            return synced ? m_fs.copyFileDescribingCopy(from, temporary, made)
                          : m_fs.copyFileUnsynced(from, temporary, made);
        };
        // The temporary is created exclusively, so a leftover shows as EEXIST and is looked at only then. The copy
        // describes what it made, as an lstat of the temporary would.
        int copied = copyOnce();
        if (copied == EEXIST) {
            if (const std::optional<FileIdentity> stale = identity(temporary)) {
                // Our own leftover from an earlier attempt of this operation; the target is not there, so it holds
                // nothing that is needed.
                if (stale->type != Type::Regular)
                    return EEXIST;
                if (const int removed = m_fs.unlink(temporary))
                    return removed;
                copied = copyOnce();
            }
        }
        if (copied != 0) {
            if (copied != EEXIST)
                discardTemporary(temporary);
            return copied;
        }
        if (made->type != Type::Regular || made->sizeBytes != source.sizeBytes) {
            discardTemporary(temporary);
            return EIO;
        }
        // The source changed while it was copied: the copy is not of the file the caller checked.
        if (synced && !sourceUnchanged(from, source)) {
            discardTemporary(temporary);
            return EAGAIN;
        }
        return 0;
    }

    bool sourceUnchanged(const QString &from, const FileIdentity &source) const
    {
        const std::optional<FileIdentity> sourceNow = identity(from);
        return sourceNow && *sourceNow == source;
    }

    // Copies a regular file to `to` through the tagged temporary; with `removeSource`, a move across volumes.
    // `targetChecked`: the caller has just found nothing at `to`.
    // `landed`, when given, gets the identity of the file now at `to`.
    int transferFile(const QString &from, const QString &to, const QString &tag, const FileIdentity &source,
                     bool removeSource, bool targetChecked = false, FileIdentity *landed = nullptr)
    {
        const QString temporary = SafeFileOperations::temporaryPath(to, tag);
        if (!targetChecked && identity(to))
            return EEXIST;
        FileIdentity copy;
        if (const int copied = copyToTemporary(from, temporary, source, true, &copy))
            return copied;
        // The copy's data is synced; its temporary name need not be durable (without it the source is simply
        // still in place). The folder is synced once, after the target name is made and before the source goes.
        bool linked = true;
        if (const int named = nameCopy(temporary, to, &linked); named != 0)
            return named;
        if (const int synced = m_fs.syncDirectory(parentOf(to)))
            return takeBackCopy(temporary, to, copy, linked, synced);
        if (removeSource && madeFoldersDurable) {
            if (const int synced = madeFoldersDurable(parentOf(to))) {
                takeBackCopy(temporary, to, copy, linked, synced);
                m_fs.syncDirectory(parentOf(to)); // the name was durable: its removal is made so too, if it can
                return synced;
            }
        }
        if (removeSource) {
            // Looked at again right before it goes, as the folders' syncs took their time: a source changed since
            // its copy was checked keeps its place, and the copy (whose name was durable) is taken back.
            if (!sourceUnchanged(from, source)) {
                takeBackCopy(temporary, to, copy, linked, EAGAIN);
                m_fs.syncDirectory(parentOf(to));
                return EAGAIN;
            }
            if (const int removed = m_fs.unlink(from))
                return takeBackCopy(temporary, to, copy, linked, removed);
        }
        // The target is complete; a temporary name left behind is a second name of it that recovery removes.
        if (linked)
            m_fs.unlink(temporary);
        if (landed)
            *landed = copy;
        return 0;
    }

    // Gives the copy in `temporary` the name `to`, without replacing: as a second name where the file system has
    // hard links (the temporary then stays until the work is complete, which is how recovery recognises it), else
    // by a rename. On failure the temporary is gone.
    // `*linked` tells which.
    int nameCopy(const QString &temporary, const QString &to, bool *linked)
    {
        *linked = true;
        int named = m_fs.link(temporary, to);
        if (named != 0 && linkUnsupported(named)) {
            *linked = false;
            named = renameWithoutReplace(temporary, to);
        }
        if (named != 0)
            discardTemporary(temporary);
        return named;
    }

    // Until the source is gone, a failure takes the target name back (our copy), so the disk is as it was.
    int takeBackCopy(const QString &temporary, const QString &to, const FileIdentity &copy, bool linked, int code)
    {
        if (const std::optional<FileIdentity> target = identity(to); target && target->sameFile(copy))
            m_fs.unlink(to);
        if (linked)
            discardTemporary(temporary);
        return code;
    }

    int discardTemporary(const QString &temporary)
    {
        if (const std::optional<FileIdentity> found = identity(temporary); found && found->type == Type::Regular)
            return m_fs.unlink(temporary);
        return 0;
    }

    struct TreeEntry
    {
        QString relative;
        FileIdentity identity;
    };

    // The entries below a folder, parents before their children. EXDEV when an entry is neither a file nor a
    // folder (a link, a device), which a copy would not carry faithfully; EACCES when a folder cannot be read, as
    // its entries would be missed.
    int listTree(const QString &root, std::vector<TreeEntry> *entries)
    {
        if (::access(QFile::encodeName(root).constData(), R_OK | X_OK) != 0)
            return EACCES;
        QStringList relatives;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            relatives.append(it.next().mid(root.size() + 1));
        // A folder's path is a prefix of its children's, so it sorts before them.
        relatives.sort();
        for (const QString &relative : relatives) {
            const QString path = joined(root, relative);
            const std::optional<FileIdentity> found = identity(path);
            if (!found)
                return ENOENT;
            if (found->type != Type::Regular && found->type != Type::Directory)
                return EXDEV;
            if (found->type == Type::Directory && ::access(QFile::encodeName(path).constData(), R_OK | X_OK) != 0)
                return EACCES;
            entries->push_back(TreeEntry{relative, *found});
        }
        return 0;
    }

    // Removes the copies of a folder's entries, deepest first: a file only while its original is still in `source`
    // with the same size, a folder only when empty. True when nothing is left.
    bool removeCopiedTree(const QString &copyRoot, const QString &sourceRoot)
    {
        std::vector<TreeEntry> entries;
        bool clean = listTree(copyRoot, &entries) == 0;
        if (clean) {
            for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
                const QString copy = joined(copyRoot, it->relative);
                if (it->identity.type == Type::Directory) {
                    clean = m_fs.removeDirectory(copy) == 0 && clean;
                    continue;
                }
                const std::optional<FileIdentity> original = identity(joined(sourceRoot, it->relative));
                if (original && original->type == Type::Regular && original->sizeBytes >= it->identity.sizeBytes)
                    clean = m_fs.unlink(copy) == 0 && clean;
                else
                    clean = false;
            }
        }
        return m_fs.removeDirectory(copyRoot) == 0 && clean;
    }

    // Moves a folder to another volume: its tree is copied into the tagged temporary folder, which then takes the
    // target name without replacing; only then are the source's entries removed, each only when its copy is there.
    int transferFolder(const QString &from, const QString &to, const QString &tag, const FileIdentity &source)
    {
        if (identity(to))
            return EEXIST;
        const QString temporary = SafeFileOperations::temporaryPath(to, tag);
        if (identity(temporary))
            return EEXIST;
        std::vector<TreeEntry> entries;
        if (const int listed = listTree(from, &entries))
            return listed;

        if (const int made = m_fs.makeDirectory(temporary))
            return made;
        const auto fail = [&](int code) {
            removeCopiedTree(temporary, from);
            return code;
        };
        QStringList folders{temporary};
        for (const TreeEntry &entry : entries) {
            const QString copy = joined(temporary, entry.relative);
            if (entry.identity.type == Type::Directory) {
                if (const int made = m_fs.makeDirectory(copy))
                    return fail(made);
                folders.append(copy);
            } else if (const int copied = m_fs.copyFile(joined(from, entry.relative), copy)) {
                return fail(copied);
            }
        }
        for (const QString &folder : folders) {
            if (const int synced = m_fs.syncDirectory(folder))
                return fail(synced);
        }
        for (const TreeEntry &entry : entries) {
            if (entry.identity.type != Type::Regular)
                continue;
            const std::optional<FileIdentity> copy = identity(joined(temporary, entry.relative));
            if (!copy || copy->sizeBytes != entry.identity.sizeBytes)
                return fail(EIO);
            if (identity(joined(from, entry.relative)) != entry.identity)
                return fail(EAGAIN);
        }
        if (identity(from) != source)
            return fail(EAGAIN);

        if (const int named = renameWithoutReplace(temporary, to))
            return fail(named);
        int synced = m_fs.syncDirectory(parentOf(to));
        if (synced == 0 && madeFoldersDurable)
            synced = madeFoldersDurable(parentOf(to));
        if (synced != 0) {
            // Give the name back, so the disk is as it was; should that fail too, both trees stay.
            if (renameWithoutReplace(to, temporary) == 0)
                return fail(synced);
            return synced;
        }
        copyFolderAttributes(from, to, entries);

        // The target is complete. A source entry that cannot be removed stays beside its copy; nothing is lost.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const QString original = joined(from, it->relative);
            if (it->identity.type == Type::Directory) {
                m_fs.removeDirectory(original);
                continue;
            }
            const std::optional<FileIdentity> copy = identity(joined(to, it->relative));
            if (copy && copy->sizeBytes == it->identity.sizeBytes && identity(original) == it->identity)
                m_fs.unlink(original);
        }
        m_fs.removeDirectory(from);
        return 0;
    }

    // Permission bits and times of the copied folders, set once their contents are written.
    static void copyFolderAttributes(const QString &from, const QString &to, const std::vector<TreeEntry> &entries)
    {
        QStringList relatives{QString()};
        for (const TreeEntry &entry : entries) {
            if (entry.identity.type == Type::Directory)
                relatives.append(entry.relative);
        }
        for (auto it = relatives.crbegin(); it != relatives.crend(); ++it) {
            struct stat info {};
            const QByteArray source = QFile::encodeName(it->isEmpty() ? from : joined(from, *it));
            const QByteArray copy = QFile::encodeName(it->isEmpty() ? to : joined(to, *it));
            if (::lstat(source.constData(), &info) != 0)
                continue;
            ::chmod(copy.constData(), info.st_mode & 07777);
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            ::utimensat(AT_FDCWD, copy.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }

    // A folder for a Trash: created private (0700) when missing, or an existing folder of ours.
    int ensureTrashFolder(const QString &path)
    {
        const int made = m_fs.makeDirectory(path);
        if (made == 0) {
            ::chmod(QFile::encodeName(path).constData(), 0700);
            return 0;
        }
        if (made == EEXIST)
            return isOwnPrivateFolder(path) ? 0 : EXDEV;
        return made;
    }

    int ensureTrashLayout(const QString &root)
    {
        const QStringList subfolders{joined(root, QStringLiteral("files")), joined(root, QStringLiteral("info"))};
        // Refuse before making anything when either is there but unusable.
        for (const QString &sub : subfolders) {
            if (identity(sub) && !isOwnPrivateFolder(sub))
                return EXDEV;
        }
        for (const QString &sub : subfolders) {
            if (const int result = ensureTrashFolder(sub))
                return result;
        }
        return 0;
    }

    struct TrashPlace
    {
        QString root;
        // The folder the ".trashinfo" path is relative to; empty for the home Trash (absolute paths).
        QString top;
    };

    int trashPlaceFor(const QString &path, const FileIdentity &item, TrashPlace *out)
    {
        const QString home = TrashLocations::homeTrash();
        if (deviceOfNearest(home) == item.deviceID) {
            QStringList created;
            const QString dataHome = parentOf(home);
            if (!identity(home)) {
                if (const int made = createDirectoriesOf(dataHome, &created))
                    return made;
            }
            if (const int result = ensureTrashFolder(home))
                return result;
            if (const int result = ensureTrashLayout(home))
                return result;
            *out = TrashPlace{home, {}};
            return 0;
        }

        const std::optional<QString> folder = realPathOf(parentOf(path));
        const std::optional<QString> top = folder ? TrashLocations::mountTopOf(*folder) : std::nullopt;
        if (!top)
            return EXDEV;
        const QStringList candidates = TrashLocations::volumeTrashCandidates(*top);
        QString root;
        // An administrator's "$top/.Trash" is used only when it is a sticky folder and not a link.
        struct stat shared {};
        const QString sharedTrash = parentOf(candidates.at(0));
        if (::lstat(QFile::encodeName(sharedTrash).constData(), &shared) == 0 && S_ISDIR(shared.st_mode)
            && (shared.st_mode & S_ISVTX) && ensureTrashFolder(candidates.at(0)) == 0)
            root = candidates.at(0);
        if (root.isEmpty()) {
            if (const int result = ensureTrashFolder(candidates.at(1)))
                return result;
            root = candidates.at(1);
        }
        if (const int result = ensureTrashLayout(root))
            return result;
        // Moving into the Trash must be a rename; a Trash on another device is no use.
        if (const std::optional<FileIdentity> rootIdentity = identity(root);
            !rootIdentity || rootIdentity->deviceID != item.deviceID)
            return EXDEV;
        *out = TrashPlace{root, *top};
        return 0;
    }

    int createDirectoriesOf(const QString &directory, QStringList *created)
    {
        QStringList missing;
        QString current = directory;
        for (;;) {
            if (const std::optional<FileIdentity> found = identity(current)) {
                if (!isDirectoryFollowingLinks(current, *found))
                    return current == directory ? EEXIST : ENOTDIR;
                break;
            }
            const QString parent = parentOf(current);
            missing.append(current);
            if (parent == current || current.size() <= 1)
                break;
            current = parent;
        }
        QStringList made;
        int result = 0;
        for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
            const int code = m_fs.makeDirectory(*it);
            if (code == 0) {
                made.prepend(*it);
                continue;
            }
            // Made by someone else meanwhile: fine when it is a folder, and not ours to record.
            if (code == EEXIST) {
                if (const std::optional<FileIdentity> found = identity(*it);
                    found && isDirectoryFollowingLinks(*it, *found))
                    continue;
            }
            result = code;
            break;
        }
        if (created)
            *created = made;
        return result;
    }

    static bool isDirectoryFollowingLinks(const QString &path, const FileIdentity &found)
    {
        if (found.type == Type::Directory)
            return true;
        if (found.type != Type::SymbolicLink)
            return false;
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    }

private:
    FileSystem &m_fs;
};

} // namespace

namespace {

/// Sources removed one after another by one thread before another thread takes a share.
constexpr size_t sourceRemovalsPerThread = 16;
/// Removals wait on the disk far more than they work (one that frees blocks on a disk mounted to discard them waits
/// for that), so more threads than cores pay.
constexpr int sourceRemovalThreads = 16;

QThreadPool &sourceRemovalPool()
{
    static QThreadPool &pool
        = NamedPools::create(QStringLiteral("move-source-removals"), QThread::InheritPriority, sourceRemovalThreads - 1);
    return pool;
}

// Whether a pending move's hold holds the volume its copy lies on.
bool heldForCopy(const SafeFileOperations::PendingMove &move)
{
    // A hold that does not know its device is taken at its word; one of another device than the copy's was taken
    // of a folder that something else replaced before the copy was made in it.
    return move.volume && (move.volume->device() == 0 || move.volume->device() == move.copy.deviceID);
}

// For each device that copies syncing together lie on, the earliest hold of it among their moves.
QHash<qint64, const VolumeHold *> volumeHoldsOf(const std::vector<SafeFileOperations::PendingMove> &moves,
                                                const std::vector<bool> &together)
{
    // Each move's hold was taken before its copy was written, so the earliest hold of a device was taken before
    // every copy to that device: one sync through it reports the failures of them all.
    QHash<qint64, const VolumeHold *> earliest;
    for (size_t index = 0; index < moves.size(); ++index) {
        const SafeFileOperations::PendingMove &move = moves[index];
        if (!together[index] || !heldForCopy(move))
            continue;
        const VolumeHold *&chosen = earliest[move.copy.deviceID];
        if (!chosen || move.volume->order() < chosen->order())
            chosen = move.volume.get();
    }
    return earliest;
}

} // namespace

/// What the moves of a run learn once about its volumes (see `RunScope`). Guarded by its own mutex, as moves of other
/// callers may share the operations object with a run.
struct SafeFileOperations::RunMemory
{
    std::mutex mutex;
    int scopes = 0;
    /// Device of each destination folder looked up in the run.
    QHash<QString, qint64> folderDevices;
    /// Pairs of (source device, destination folder device), different, between which a rename gave EXDEV.
    QSet<std::pair<qint64, qint64>> crossing;
    /// Whether a file system syncs its copies together, and the device it was asked about.
    struct VolumeAnswer
    {
        qint64 device = 0;
        bool together = false;
    };
    /// The answer for each destination folder looked up in the run, on the folder's device then.
    QHash<QString, VolumeAnswer> folderSyncsTogether;

    std::optional<qint64> folderDevice(Operations &ops, const QString &folder)
    {
        {
            const std::lock_guard lock(mutex);
            if (scopes == 0)
                return std::nullopt;
            if (const auto found = folderDevices.constFind(folder); found != folderDevices.constEnd())
                return *found;
        }
        const std::optional<FileIdentity> found = ops.identity(folder);
        if (!found || found->type != Type::Directory)
            return std::nullopt;
        const std::lock_guard lock(mutex);
        if (scopes > 0)
            folderDevices.insert(folder, found->deviceID);
        return found->deviceID;
    }

    /// Whether copies into `folder`, found on `device`, are made durable together (`FileSystem::syncsCopiesTogether`),
    /// asked once per folder and run.
    bool syncsTogether(const FileSystem &fs, const QString &folder, qint64 device)
    {
        {
            const std::lock_guard lock(mutex);
            if (const auto found = folderSyncsTogether.constFind(folder);
                found != folderSyncsTogether.constEnd() && found->device == device)
                return found->together;
        }
        const bool together = fs.syncsCopiesTogether(folder);
        const std::lock_guard lock(mutex);
        if (scopes > 0)
            folderSyncsTogether.insert(folder, VolumeAnswer{device, together});
        return together;
    }

    /// Folders that `createDirectories` made whose own entries in their parents may not be durable yet. Kept beyond
    /// runs: a folder made in one may be moved into in the next.
    QSet<QString> madeFolders;

    void noteMadeFolders(const QStringList &made)
    {
        const std::lock_guard lock(mutex);
        for (const QString &folder : made)
            madeFolders.insert(folder);
    }

    void forgetMadeFolder(const QString &folder)
    {
        const std::lock_guard lock(mutex);
        madeFolders.remove(folder);
    }

    /// The made folders among `folder` and those above it, deepest first.
    QStringList madeFoldersAt(const QString &folder)
    {
        const std::lock_guard lock(mutex);
        QStringList found;
        if (madeFolders.isEmpty())
            return found;
        for (QString current = folder;;) {
            if (madeFolders.contains(current))
                found.append(current);
            const QString parent = parentOf(current);
            if (parent == current || current.size() <= 1)
                break;
            current = parent;
        }
        return found;
    }

    /// The answer learnt in the run for `folder`, if any.
    std::optional<VolumeAnswer> knownSyncsTogether(const QString &folder)
    {
        const std::lock_guard lock(mutex);
        if (const auto found = folderSyncsTogether.constFind(folder); found != folderSyncsTogether.constEnd())
            return *found;
        return std::nullopt;
    }

    /// Whether a run is going on, so that answers are learnt and kept.
    bool inRun()
    {
        const std::lock_guard lock(mutex);
        return scopes > 0;
    }

    bool crosses(qint64 sourceDevice, qint64 folderDevice)
    {
        const std::lock_guard lock(mutex);
        return scopes > 0 && crossing.contains({sourceDevice, folderDevice});
    }

    void learnCrossing(qint64 sourceDevice, qint64 folderDevice)
    {
        const std::lock_guard lock(mutex);
        if (scopes > 0)
            crossing.insert({sourceDevice, folderDevice});
    }

    // A folder whose move failed may have been replaced meanwhile (by a mount, or another folder): looked up anew.
    void forgetFolder(const QString &folder)
    {
        const std::lock_guard lock(mutex);
        folderDevices.remove(folder);
        folderSyncsTogether.remove(folder);
    }

    /// Open `RecoveryScope`s; while there is one, the folders that recovery syncs are kept in `syncedFolders`.
    int recoveryScopes = 0;
    /// Folders (by real path) that recovery synced, each with its device and inode then. Emptied by every call of
    /// the operations that may make a name or remove a folder, so a folder is taken as synced only while nothing of
    /// ours has changed it since.
    QHash<QString, FileIdentity> syncedFolders;

    /// Whether `folder`, found as `now`, was synced by recovery since the last change of ours.
    bool syncedInRecovery(const QString &folder, const FileIdentity &now)
    {
        const std::lock_guard lock(mutex);
        const auto found = syncedFolders.constFind(folder);
        return found != syncedFolders.constEnd() && found->sameFile(now);
    }

    void noteSyncedInRecovery(const QString &folder, const FileIdentity &now)
    {
        const std::lock_guard lock(mutex);
        if (recoveryScopes > 0)
            syncedFolders.insert(folder, now);
    }

    /// A name may have been made, or a folder removed: every folder is synced anew.
    void forgetSyncedFolders()
    {
        const std::lock_guard lock(mutex);
        syncedFolders.clear();
    }
};

SafeFileOperations::SafeFileOperations(std::shared_ptr<FileSystem> fileSystem)
    : SafeFileOperations(std::move(fileSystem), nullptr)
{
}

SafeFileOperations::SafeFileOperations(std::shared_ptr<FileSystem> fileSystem, std::shared_ptr<Clock> clock)
    : m_fileSystem(fileSystem ? std::move(fileSystem) : FileSystem::posix()),
      m_clock(clock ? std::move(clock) : Clock::system()), m_run(std::make_shared<RunMemory>())
{
}

SafeFileOperations::RunScope::RunScope(SafeFileOperations &operations) : m_operations(operations)
{
    const std::lock_guard lock(m_operations.m_run->mutex);
    ++m_operations.m_run->scopes;
}

SafeFileOperations::RunScope::~RunScope()
{
    RunMemory &run = *m_operations.m_run;
    const std::lock_guard lock(run.mutex);
    Q_ASSERT(run.scopes > 0);
    if (--run.scopes == 0) {
        run.folderDevices.clear();
        run.crossing.clear();
        run.folderSyncsTogether.clear();
    }
}

SafeFileOperations::RecoveryScope::RecoveryScope(SafeFileOperations &operations) : m_operations(operations)
{
    const std::lock_guard lock(m_operations.m_run->mutex);
    ++m_operations.m_run->recoveryScopes;
}

SafeFileOperations::RecoveryScope::~RecoveryScope()
{
    RunMemory &run = *m_operations.m_run;
    const std::lock_guard lock(run.mutex);
    Q_ASSERT(run.recoveryScopes > 0);
    if (--run.recoveryScopes == 0)
        run.syncedFolders.clear();
}

std::optional<FileIdentity> SafeFileOperations::identity(const QString &path) const
{
    assertOffGuiThread("SafeFileOperations");
    return Operations(*m_fileSystem).identity(path);
}

bool SafeFileOperations::exists(const QString &path) const
{
    return identity(path).has_value();
}

int SafeFileOperations::move(const QString &from, const QString &to, const QString &tag,
                             const std::function<void()> &beforeCopy, const FileIdentity *knownSource,
                             FileIdentity *copied, PendingMove *pending, PendingVolumes *volumes)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    Operations ops(*m_fileSystem);
    ops.madeFoldersDurable = [this](const QString &folder) { return syncMadeFolders(folder, nullptr); };
    // Within a run, a regular file whose device already refused a rename into the folder's device (two devices, so
    // two file systems) goes straight to the copy: the rename would be refused again.
    std::optional<qint64> folderDevice;
    if (knownSource && knownSource->type == Type::Regular)
        folderDevice = m_run->folderDevice(ops, parentOf(to));
    const bool otherDevice = folderDevice && *folderDevice != knownSource->deviceID;
    const bool knownToCross = otherDevice && m_run->crosses(knownSource->deviceID, *folderDevice);
    const int result = knownToCross ? EXDEV : ops.renameWithoutReplace(from, to);
    if (result == EXDEV) {
        if (otherDevice && !knownToCross)
            m_run->learnCrossing(knownSource->deviceID, *folderDevice);
        const std::optional<FileIdentity> source = knownSource ? std::optional(*knownSource) : ops.identity(from);
        if (!source)
            return ENOENT;
        // A link or a device is not carried across volumes.
        if (source->type != Type::Directory && source->type != Type::Regular)
            return EXDEV;
        // The copy would refuse an existing target anyway; refusing it here spares the caller's started mark. A
        // regular file's copy that waits is named only by `finishMoves`, which refuses an existing target as surely;
        // the marks of such moves are written many at once, so the look would spare next to nothing.
        const bool waits = pending && source->type == Type::Regular;
        if (!waits && ops.identity(to))
            return EEXIST;
        if (beforeCopy)
            beforeCopy();
        if (source->type == Type::Directory)
            return ops.transferFolder(from, to, tag, *source);
        if (pending) {
            // Held before the data is written, so that the batch's sync of the volume reports any failure to write
            // it back, whoever else syncs the volume in between.
            std::shared_ptr<VolumeHold> volume = holdVolumeFor(parentOf(to), folderDevice, volumes);
            FileIdentity made;
            const int copiedNow = ops.copyToTemporary(from, temporaryPath(to, tag), *source, false, &made);
            if (copiedNow == 0)
                *pending = PendingMove{from, to, tag, *source, made, std::move(volume)};
            else if (folderDevice)
                m_run->forgetFolder(parentOf(to));
            return copiedNow;
        }
        const int moved = ops.transferFile(from, to, tag, *source, true, true, copied);
        if (moved != 0 && folderDevice)
            m_run->forgetFolder(parentOf(to));
        return moved;
    }
    if (result != 0 && folderDevice)
        m_run->forgetFolder(parentOf(to));
    return result;
}

std::shared_ptr<VolumeHold> SafeFileOperations::holdVolumeFor(const QString &folder, std::optional<qint64> device,
                                                              PendingVolumes *volumes)
{
    // A batch shares one hold per device its folders were found on (looked up here when the move does not know it);
    // a folder that cannot be looked at gets a hold of its own.
    if (volumes && !device) {
        if (const std::optional<FileIdentity> found = Operations(*m_fileSystem).identity(folder))
            device = found->deviceID;
    }
    if (volumes && device) {
        for (const auto &[heldDevice, hold] : volumes->m_holds) {
            if (heldDevice == *device)
                return hold;
        }
    }
    std::shared_ptr<VolumeHold> hold = m_fileSystem->holdVolume(folder);
    if (hold && volumes && device)
        volumes->m_holds.emplace_back(*device, hold);
    return hold;
}

bool SafeFileOperations::movesBetterPending(const FileIdentity &source, const QString &to)
{
    assertOffGuiThread("SafeFileOperations");
    if (source.type != Type::Regular)
        return false;
    Operations ops(*m_fileSystem);
    const QString folder = parentOf(to);
    const std::optional<qint64> folderDevice = m_run->folderDevice(ops, folder);
    return folderDevice && *folderDevice != source.deviceID && m_run->crosses(source.deviceID, *folderDevice)
        && m_run->syncsTogether(*m_fileSystem, folder, *folderDevice);
}

std::vector<bool> SafeFileOperations::copiesSyncTogether(const std::vector<PendingMove> &moves)
{
    // Moves left pending outside a run were judged by their caller. Within one, the answer learnt for a folder holds
    // only for copies on the device it was learnt on: a folder replaced since (by a mount, or by a link to another
    // volume), or whose answer was let go, has its file system asked again, once per device of the batch, and is
    // looked up anew by later moves.
    std::vector<bool> together(moves.size(), true);
    QHash<qint64, bool> askedAgain;
    QSet<QString> replaced;
    for (size_t index = 0; index < moves.size(); ++index) {
        const PendingMove &move = moves[index];
        const QString folder = parentOf(move.to);
        const std::optional<RunMemory::VolumeAnswer> known = m_run->knownSyncsTogether(folder);
        // Within a run, a folder whose answer was let go (after a failed move into it) is asked again too.
        if (!known && !m_run->inRun())
            continue;
        if (known && known->device == move.copy.deviceID) {
            together[index] = known->together;
            continue;
        }
        auto asked = askedAgain.constFind(move.copy.deviceID);
        if (asked == askedAgain.constEnd())
            asked = askedAgain.insert(move.copy.deviceID, m_fileSystem->syncsCopiesTogether(folder));
        together[index] = *asked;
        replaced.insert(folder);
    }
    for (const QString &folder : std::as_const(replaced))
        m_run->forgetFolder(folder);
    return together;
}

// Finishing moves in the background -----------------------------------------------------------------------------------

/// One batch's removals of sources, shared by the caller and the removal threads that help it. The threads take runs
/// of `sourceRemovalsPerThread` removals until none are left; `wait` closes the work to threads not yet started, takes
/// what is left itself and waits for those running.
struct SafeFileOperations::FinishingMoves::State
{
    State(std::shared_ptr<FileSystem> fileSystem, std::shared_ptr<RunMemory> run, std::vector<PendingMove> moves)
        : fileSystem(std::move(fileSystem)), run(std::move(run)), moves(std::move(moves)),
          results(this->moves.size(), 0), linked(this->moves.size(), true), temporaryGone(this->moves.size(), false)
    {
    }

    QString temporaryOf(size_t index) const { return temporaryPath(moves[index].to, moves[index].tag); }

    void failed(size_t index, int code)
    {
        results[index] = code;
        run->forgetFolder(parentOf(moves[index].to));
    }

    /// Starts the removals: on the removal threads where the file system takes concurrent calls, else here, now.
    void start()
    {
        removals.assign(moves.size(), notReached);
        failures.resize((removing.size() + sourceRemovalsPerThread - 1) / sourceRemovalsPerThread);
        if (failures.empty())
            return;
        if (!fileSystem->takesConcurrentCalls()) {
            takeRuns();
            return;
        }
        const size_t helpers = std::min(failures.size(), size_t(sourceRemovalThreads - 1));
        for (size_t helper = 0; helper < helpers; ++helper) {
            NamedPools::start(sourceRemovalPool(), [state = self()] {
                {
                    const std::lock_guard lock(state->mutex);
                    if (state->closed)
                        return;
                    ++state->helpersRunning;
                }
                state->takeRuns();
                const std::lock_guard lock(state->mutex);
                if (--state->helpersRunning == 0)
                    state->helpersDone.notify_all();
            });
        }
    }

    std::shared_ptr<State> self() { return weakSelf.lock(); }

    void takeRuns()
    {
        for (size_t run = nextRun++; run < failures.size(); run = nextRun++) {
            const size_t begin = run * sourceRemovalsPerThread;
            const size_t end = std::min(removing.size(), begin + sourceRemovalsPerThread);
            try {
                for (size_t at = begin; at < end; ++at)
                    removeSource(removing[at]);
            } catch (...) {
                // The run stops here; the removals it did not reach are taken back by `wait`.
                logCaughtException(lcFileOps(), "SafeFileOperations",
                                   QStringLiteral("a source removal stopped (removals %1 to %2)").arg(begin).arg(end));
                failures[run] = std::current_exception();
            }
        }
    }

    void removeSource(size_t index)
    {
        const PendingMove &move = moves[index];
        Operations ops(*fileSystem);
        if (!ops.sourceUnchanged(move.from, move.source)) {
            removals[index] = EAGAIN;
            return;
        }
        if (const int removed = fileSystem->unlink(move.from)) {
            removals[index] = removed;
            return;
        }
        removals[index] = 0;
        // A temporary name left behind is a second name of the finished copy: `wait` removes it.
        if (linked[index] && fileSystem->unlink(temporaryOf(index)) == 0)
            temporaryGone[index] = true;
    }

    std::vector<int> wait()
    {
        std::exception_ptr failure;
        std::vector<int> outcome = wait(&failure);
        if (failure)
            std::rethrow_exception(failure);
        return outcome;
    }

    std::vector<int> wait(std::exception_ptr *failure)
    {
        Q_ASSERT_X(!waited, "SafeFileOperations::FinishingMoves::wait", "waited for once");
        waited = true;
        takeRuns();
        {
            std::unique_lock lock(mutex);
            closed = true;
            helpersDone.wait(lock, [this] { return helpersRunning == 0; });
        }
        // A name taken back here was already made durable: its folder is synced again, so that after a power loss the
        // copy does not stand beside its source as though the move had finished. A move whose removal was not reached
        // is taken back while its source still stands as it was copied; without its source, the copy is the file and
        // stays.
        Operations ops(*fileSystem);
        for (const size_t index : removing) {
            const PendingMove &move = moves[index];
            if (removals[index] == notReached)
                removals[index] = ops.sourceUnchanged(move.from, move.source) ? ECANCELED : 0;
            if (const int code = removals[index]) {
                failed(index, ops.takeBackCopy(temporaryOf(index), move.to, move.copy, linked[index], code));
                takenBackIn.insert(parentOf(move.to));
            } else if (linked[index] && !temporaryGone[index]) {
                // A finished move is recorded done, and recovery looks no more at it: a second name its removal did
                // not reach (or failed to remove) would stay beside the file for good.
                try {
                    ops.discardTemporary(temporaryOf(index));
                } catch (...) {
                    logCaughtException(lcFileOps(), "SafeFileOperations",
                                       QStringLiteral("a finished move's temporary name stayed: %1").arg(temporaryOf(index)));
                }
            }
        }
        for (const QString &folder : std::as_const(takenBackIn))
            fileSystem->syncDirectory(folder); // failing, recovery still judges the names by identity
        // A removal that threw comes out only once the copies whose sources stayed are taken back for good: the
        // lowest run's, as the others' are logged.
        for (const std::exception_ptr &thrown : failures) {
            if (thrown) {
                *failure = thrown;
                break;
            }
        }
        return results;
    }

    /// A removal not reached (a run stops where one throws) is marked so until its source is gone.
    static constexpr int notReached = -1;

    std::shared_ptr<FileSystem> fileSystem;
    std::shared_ptr<RunMemory> run;
    std::vector<PendingMove> moves;
    std::vector<int> results;
    std::vector<bool> linked;
    /// Set by a removal once it removed the move's temporary name (each index is written by one thread only, and
    /// read by `wait` after every removal thread is done).
    std::vector<char> temporaryGone;
    /// Folders in which a name was taken back after it had been made durable.
    QSet<QString> takenBackIn;
    /// The moves whose sources go, and each one's removal: 0, an errno, or `notReached`.
    std::vector<size_t> removing;
    std::vector<int> removals;
    /// One per run of removals: the exception that stopped it.
    std::vector<std::exception_ptr> failures;
    std::atomic<size_t> nextRun{0};
    std::weak_ptr<State> weakSelf;

    std::mutex mutex;
    std::condition_variable helpersDone;
    int helpersRunning = 0;
    bool closed = false;
    bool waited = false;
};

std::vector<int> SafeFileOperations::finishMoves(const std::vector<PendingMove> &moves)
{
    return startFinishingMoves(moves).wait();
}

SafeFileOperations::FinishingMoves SafeFileOperations::startFinishingMoves(const std::vector<PendingMove> &moves)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    auto state = std::make_shared<FinishingMoves::State>(m_fileSystem, m_run, moves);
    state->weakSelf = state;
    Operations ops(*m_fileSystem);
    std::vector<int> &results = state->results;
    std::vector<bool> &linked = state->linked;
    QSet<QString> &takenBackIn = state->takenBackIn;
    const auto temporaryOf = [&](size_t index) { return state->temporaryOf(index); };
    const auto failed = [&](size_t index, int code) { state->failed(index, code); };

    // The data first: no copy gets its name before it is durable, so a name given to a temporary of ours always
    // stands for a whole file, as recovery takes it to.
    const std::vector<bool> together = copiesSyncTogether(moves);
    const QHash<qint64, const VolumeHold *> holds = volumeHoldsOf(moves, together);
    QHash<qint64, int> volumeSyncs;
    for (size_t index = 0; index < moves.size(); ++index) {
        const PendingMove &move = moves[index];
        const auto hold = holds.constFind(move.copy.deviceID);
        if (together[index] && heldForCopy(move) && hold != holds.constEnd()) {
            auto synced = volumeSyncs.constFind(move.copy.deviceID);
            if (synced == volumeSyncs.constEnd())
                synced = volumeSyncs.insert(move.copy.deviceID, m_fileSystem->syncHeldVolume(**hold));
            if (*synced == 0)
                continue;
        }
        if (const int code = m_fileSystem->syncFile(temporaryOf(index))) {
            ops.discardTemporary(temporaryOf(index));
            failed(index, code);
        }
    }

    // The names, each only while its source is still the file that was copied.
    for (size_t index = 0; index < moves.size(); ++index) {
        if (results[index] != 0)
            continue;
        const PendingMove &move = moves[index];
        if (!ops.sourceUnchanged(move.from, move.source)) {
            ops.discardTemporary(temporaryOf(index));
            failed(index, EAGAIN);
            continue;
        }
        bool byLink = true;
        if (const int code = ops.nameCopy(temporaryOf(index), move.to, &byLink))
            failed(index, code);
        linked[index] = byLink;
    }

    // The names made durable, once per folder; a folder that cannot be synced takes back the names made in it.
    QHash<QString, int> folderSyncs;
    for (size_t index = 0; index < moves.size(); ++index) {
        if (results[index] != 0)
            continue;
        const PendingMove &move = moves[index];
        const QString folder = parentOf(move.to);
        auto synced = folderSyncs.constFind(folder);
        if (synced == folderSyncs.constEnd())
            synced = folderSyncs.insert(folder, m_fileSystem->syncDirectory(folder));
        if (*synced != 0)
            failed(index, ops.takeBackCopy(temporaryOf(index), move.to, move.copy, linked[index], *synced));
    }

    // And the folders made for them, each once: their names lie in the folders above.
    QHash<QString, int> madeFolderSyncs;
    for (size_t index = 0; index < moves.size(); ++index) {
        if (results[index] != 0)
            continue;
        const PendingMove &move = moves[index];
        if (const int code = syncMadeFolders(parentOf(move.to), &madeFolderSyncs)) {
            failed(index, ops.takeBackCopy(temporaryOf(index), move.to, move.copy, linked[index], code));
            takenBackIn.insert(parentOf(move.to));
        }
    }

    // Only now may the sources go, each still the file that was copied (the folders' syncs took their time): each is
    // looked at right before it is removed. A removal may wait on the source's device (a disk mounted to discard
    // freed blocks waits for each file's), so the real file system removes a batch's on several threads, which go on
    // while the caller does other work until it waits for them.
    for (size_t index = 0; index < moves.size(); ++index) {
        if (results[index] == 0)
            state->removing.push_back(index);
    }
    // Held before the removals start: should starting them fail, letting go of it waits for those started and takes
    // back the moves whose sources stayed.
    FinishingMoves finishing;
    finishing.m_state = state;
    state->start();
    return finishing;
}

SafeFileOperations::FinishingMoves::FinishingMoves() = default;
SafeFileOperations::FinishingMoves::FinishingMoves(FinishingMoves &&) noexcept = default;

SafeFileOperations::FinishingMoves &SafeFileOperations::FinishingMoves::operator=(FinishingMoves &&other) noexcept
{
    if (this != &other) {
        finishQuietly();
        m_state = std::move(other.m_state);
    }
    return *this;
}

SafeFileOperations::FinishingMoves::~FinishingMoves()
{
    finishQuietly();
}

void SafeFileOperations::FinishingMoves::finishQuietly() noexcept
{
    if (!m_state || m_state->waited)
        return;
    try {
        m_state->wait();
    } catch (...) {
        logCaughtException(lcFileOps(), "SafeFileOperations",
                           QStringLiteral("moves let go while their sources were being removed"));
    }
}

std::vector<int> SafeFileOperations::FinishingMoves::wait()
{
    Q_ASSERT_X(m_state, "SafeFileOperations::FinishingMoves::wait", "moves being finished");
    return m_state->wait();
}

std::vector<int> SafeFileOperations::FinishingMoves::wait(std::exception_ptr *failure)
{
    Q_ASSERT_X(m_state && failure, "SafeFileOperations::FinishingMoves::wait", "moves being finished");
    *failure = nullptr;
    return m_state->wait(failure);
}

bool SafeFileOperations::FinishingMoves::pending() const
{
    return m_state && !m_state->waited;
}

void SafeFileOperations::abandonMoves(const std::vector<PendingMove> &moves)
{
    assertOffGuiThread("SafeFileOperations");
    Operations ops(*m_fileSystem);
    for (const PendingMove &move : moves) {
        // Only the copy this move made: whatever else now stands at the temporary's name stays.
        const QString temporary = temporaryPath(move.to, move.tag);
        if (const std::optional<FileIdentity> found = ops.identity(temporary);
            found && found->type == Type::Regular && found->sameFile(move.copy))
            m_fileSystem->unlink(temporary); // one that stays is removed by the next start's recovery
    }
}

int SafeFileOperations::copy(const QString &from, const QString &to, const QString &tag)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    Operations ops(*m_fileSystem);
    const std::optional<FileIdentity> source = ops.identity(from);
    if (!source)
        return ENOENT;
    if (source->type == Type::Directory)
        return EISDIR;
    if (source->type != Type::Regular)
        return EINVAL;
    return ops.transferFile(from, to, tag, *source, false);
}

SafeFileOperations::Interrupted SafeFileOperations::recoverInterrupted(const QString &from, const QString &to,
                                                                      const QString &tag, bool isCopy)
{
    assertOffGuiThread("SafeFileOperations");
    Operations ops(*m_fileSystem);
    const QString temporary = temporaryPath(to, tag);
    const std::optional<FileIdentity> leftover = ops.identity(temporary);
    if (!leftover)
        return Interrupted::Unknown;
    if (leftover->type == Type::Directory) {
        // A folder is renamed onto its target, never linked, so its temporary still existing means the target
        // name was not given yet and every file in it is a copy of one still in the source.
        m_run->forgetSyncedFolders(); // folders go
        return ops.removeCopiedTree(temporary, from) ? Interrupted::NotStarted : Interrupted::Unknown;
    }
    if (leftover->type != Type::Regular)
        return Interrupted::Unknown;
    const std::optional<FileIdentity> target = ops.identity(to);
    if (!target || !target->sameFile(*leftover)) {
        // Stopped before the copy had its name, or the name is someone else's file: only the temporary goes.
        m_fileSystem->unlink(temporary);
        return Interrupted::NotStarted;
    }
    if (!isCopy) {
        // The copy was verified before it got its name. The source goes only while it still looks like what was
        // copied; a source changed since then is kept beside the copy.
        const std::optional<FileIdentity> source = ops.identity(from);
        if (source && source->type == Type::Regular && !source->sameFile(*target)
            && source->sizeBytes == target->sizeBytes
            && std::abs(source->mtimeNanos - target->mtimeNanos) <= copiedTimeTolerance) {
            // The stopped move may have ended before the copy's name, or the folders made for it, were durable: a
            // power loss after the source went would then take the file. Should a sync fail, everything stays as
            // found (the temporary too), for a later recovery to finish.
            if (const int code = syncFoldersOfTarget(parentOf(to))) {
                qCWarning(lcFileOps).noquote() << "recovery keeps" << privateLogPath(from) << "beside its copy:"
                                               << "the copy's folders could not be synced:" << qt_error_string(code);
                return Interrupted::Unknown;
            }
            m_fileSystem->unlink(from);
        }
    }
    m_fileSystem->unlink(temporary);
    return Interrupted::Completed;
}

QString SafeFileOperations::temporaryPath(const QString &to, const QString &tag)
{
    QString safeTag = tag;
    safeTag.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    // A dot name, so folder watchers and file browsers pass it over.
    return joined(parentOf(to), QStringLiteral(".zelvo-") + safeTag + QStringLiteral(".tmp"));
}

int SafeFileOperations::chooseTrash(const QString &path, TrashChoice *out)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    Operations ops(*m_fileSystem);
    if (nameOf(path).isEmpty() || nameOf(path) == QStringLiteral(".") || nameOf(path) == QStringLiteral(".."))
        return EINVAL;
    const std::optional<FileIdentity> item = ops.identity(path);
    if (!item)
        return ENOENT;
    Operations::TrashPlace place;
    if (const int result = ops.trashPlaceFor(path, *item, &place))
        return result;

    QString recorded;
    if (place.top.isEmpty()) {
        recorded = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    } else {
        const QString inVolume = joined(realPathOf(parentOf(path)).value_or(parentOf(path)), nameOf(path));
        recorded = place.top == QStringLiteral("/") ? inVolume.mid(1) : inVolume.mid(place.top.size() + 1);
    }
    const QByteArray contents = QByteArrayLiteral("[Trash Info]\nPath=")
        + QFile::encodeName(recorded).toPercentEncoding("/")
        + QByteArrayLiteral("\nDeletionDate=")
        // A .trashinfo dates its deletion in local time, without a zone, as file managers read it.
        + m_clock->now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toUtf8()
        + QByteArrayLiteral("\n");

    const QString name = nameOf(path);
    for (int attempt = 1; attempt <= trashNameAttempts; ++attempt) {
        const QString suffix = attempt == 1 ? QString() : QStringLiteral(".%1").arg(attempt);
        const int room = maximumNameBytes - static_cast<int>(trashInfoSuffix.size()) - suffix.toUtf8().size();
        const QString candidate = prefixWithinBytes(name, room) + suffix;
        const QString filesPath = joined(joined(place.root, QStringLiteral("files")), candidate);
        const QString infoPath = joined(joined(place.root, QStringLiteral("info")), candidate + trashInfoSuffix);
        if (ops.identity(filesPath) || ops.identity(infoPath))
            continue;
        if (out)
            *out = TrashChoice{TrashReservation{filesPath, infoPath}, contents};
        return 0;
    }
    return EEXIST;
}

int SafeFileOperations::claimTrash(const TrashChoice &choice)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    return m_fileSystem->createFile(choice.place.infoPath, choice.info);
}

int SafeFileOperations::reserveTrash(const QString &path, TrashReservation *out)
{
    assertOffGuiThread("SafeFileOperations");
    for (int attempt = 1; attempt <= trashNameAttempts; ++attempt) {
        TrashChoice choice;
        if (const int chosen = chooseTrash(path, &choice))
            return chosen;
        const int claimed = claimTrash(choice);
        if (claimed == EEXIST)
            continue;
        if (claimed != 0)
            return claimed;
        if (out)
            *out = choice.place;
        return 0;
    }
    return EEXIST;
}

int SafeFileOperations::commitTrash(const QString &path, const TrashReservation &reservation)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    return Operations(*m_fileSystem).renameWithoutReplace(path, reservation.filesPath);
}

int SafeFileOperations::moveToTrash(const QString &path, TrashReservation *out)
{
    assertOffGuiThread("SafeFileOperations");
    TrashReservation reservation;
    if (const int reserved = reserveTrash(path, &reservation))
        return reserved;
    if (const int committed = commitTrash(path, reservation)) {
        releaseTrashReservation(reservation);
        return committed;
    }
    if (out)
        *out = reservation;
    return 0;
}

void SafeFileOperations::releaseTrashReservation(const TrashReservation &reservation)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    Operations ops(*m_fileSystem);
    if (ops.identity(reservation.filesPath))
        return;
    if (const std::optional<FileIdentity> info = ops.identity(reservation.infoPath);
        info && info->type == Type::Regular)
        m_fileSystem->unlink(reservation.infoPath);
}

int SafeFileOperations::restoreFromTrash(const QString &trashedPath, const QString &to)
{
    assertOffGuiThread("SafeFileOperations");
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(trashedPath), QCryptographicHash::Sha1);
    const QString tag = QStringLiteral("restore-") + QString::fromLatin1(key.toHex().left(16));
    if (const int moved = move(trashedPath, to, tag))
        return moved;
    const QString info = trashInfoPathFor(trashedPath);
    if (!info.isEmpty()) {
        Operations ops(*m_fileSystem);
        if (const std::optional<FileIdentity> found = ops.identity(info); found && found->type == Type::Regular)
            m_fileSystem->unlink(info);
    }
    return 0;
}

QString SafeFileOperations::trashInfoPathFor(const QString &trashedPath)
{
    const QString files = parentOf(trashedPath);
    if (nameOf(files) != QStringLiteral("files"))
        return {};
    const QString root = parentOf(files);
    const QString rootName = nameOf(root);
    const QString home = QDir::cleanPath(TrashLocations::homeTrash());
    // Only a Trash's own layout: any other "files" folder is the user's, and so is its neighbour "info".
    const bool isTrash = root == home || rootName.startsWith(QStringLiteral(".Trash-"))
        || nameOf(parentOf(root)) == QStringLiteral(".Trash")
        || (realPathOf(root) && realPathOf(root) == realPathOf(home));
    if (!isTrash)
        return {};
    return joined(joined(root, QStringLiteral("info")), nameOf(trashedPath) + trashInfoSuffix);
}

int SafeFileOperations::createDirectories(const QString &directory, QStringList *created)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    QStringList made;
    const int result = Operations(*m_fileSystem).createDirectoriesOf(directory, &made);
    // Their entries are synced by the first move that removes a source after landing below them.
    m_run->noteMadeFolders(made);
    if (created)
        *created = made;
    return result;
}

int SafeFileOperations::removeEmptyDirectory(const QString &directory)
{
    assertOffGuiThread("SafeFileOperations");
    // Whatever this changes, recovery syncs its folders anew.
    const auto forgetSynced = qScopeGuard([this] { m_run->forgetSyncedFolders(); });
    const int result = m_fileSystem->removeDirectory(directory);
    if (result == 0)
        m_run->forgetMadeFolder(directory);
    return result;
}

int SafeFileOperations::syncFoldersOfTarget(const QString &folder)
{
    // Which folders the stopped move made is known only to the process that made them (a restarted one knows none):
    // each folder from the target's up to the top of its volume may be one, so each one's parent is synced. The
    // volume's top has its entry on another volume, where nothing was made for the move. The folders are walked by
    // their real path: a linked folder on the way (a user's folder linked to another volume) would otherwise look
    // like the volume's top, and the folder it links to, holding the name of the first one made, go unsynced.
    // A path that cannot be resolved is not walked as written, as that could pass over the linked folder: the
    // recovery fails and everything stays for a later one.
    QString start;
    if (const int code = m_fileSystem->canonicalPath(folder, &start))
        return code;
    // Within one recovery, a folder synced for an earlier item, and unchanged by us since, already holds every name
    // that was there when it was synced: the items' copies and the folders made for them, all made before the stop.
    const auto sync = [this](const QString &path, const FileIdentity &found) {
        if (m_run->syncedInRecovery(path, found))
            return 0;
        const int code = m_fileSystem->syncDirectory(path);
        if (code == 0)
            m_run->noteSyncedInRecovery(path, found);
        return code;
    };
    FileIdentity here;
    if (const int code = m_fileSystem->stat(start, &here))
        return code;
    if (const int code = sync(start, here))
        return code;
    for (QString current = start;;) {
        const QString parent = parentOf(current);
        if (parent == current || current.size() <= 1)
            break;
        FileIdentity above;
        if (const int code = m_fileSystem->stat(parent, &above))
            return code;
        if (above.deviceID != here.deviceID)
            break;
        if (const int code = sync(parent, above))
            return code;
        m_run->forgetMadeFolder(current);
        current = parent;
    }
    return 0;
}

int SafeFileOperations::syncMadeFolders(const QString &folder, QHash<QString, int> *synced)
{
    // A made folder's entry lies in its parent: the topmost one's in a folder that was there, each other's in the
    // made folder above it. A folder synced once is not synced again for the batch (`synced`) nor, once its entries
    // are durable, for later moves.
    QHash<QString, int> own;
    QHash<QString, int> &done = synced ? *synced : own;
    for (const QString &made : m_run->madeFoldersAt(folder)) {
        const QString parent = parentOf(made);
        auto result = done.constFind(parent);
        if (result == done.constEnd())
            result = done.insert(parent, m_fileSystem->syncDirectory(parent));
        if (*result != 0)
            return *result;
        m_run->forgetMadeFolder(made);
    }
    return 0;
}

} // namespace zelvo
