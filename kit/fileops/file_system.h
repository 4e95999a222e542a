#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace zelvo {

/// What identifies a file on disk, as lstat(2) reports it: a symbolic link is described, never followed.
struct FileIdentity
{
    enum class Type { Regular, Directory, SymbolicLink, Other };

    qint64 deviceID = 0;
    qint64 inode = 0;
    qint64 sizeBytes = 0;
    qint64 mtimeNanos = 0;
    Type type = Type::Regular;

    /// The same file: device and inode agree.
    bool sameFile(const FileIdentity &other) const { return deviceID == other.deviceID && inode == other.inode; }

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

/// Whether syncfs(2) on a file system of type `fileSystemType` (statfs's f_type) under the kernel version given
/// makes its files as durable as an fsync(2) of each: only from Linux 5.8 on does it report the errors of writing
/// their data back, and only from 5.17 on the errors of the file system's own sync (a failed journal commit); and
/// only local file systems whose own sync writes everything out are trusted (FUSE and network file systems do not ask
/// their server to flush).
bool syncfsCoversFiles(qint64 fileSystemType, int kernelMajor, int kernelMinor);

/// The mode a copy of a file with the permission bits `sourceMode` is created with, before its data: the source's
/// read, write and execute bits, and always its owner's read and write, as some file systems (NFS, FUSE) check the
/// file's mode on each write. Where that differs from the source's bits, the finished copy is given them afterwards.
unsigned copyCreationMode(unsigned sourceMode);

/// The platform's description of an errno value, as shown in a plan item's error: in the interface language for the
/// errors file operations meet, else the system's own text.
QString fileErrorDescription(int code);

/// A volume held from one moment on (`FileSystem::holdVolume`), so that a sync of it through this hold
/// (`FileSystem::syncHeldVolume`) reports every error of writing data back to it since then, even one that another
/// program's sync of the volume met first: the kernel tells each open folder of a volume about the errors since it
/// was opened, but a folder opened afresh only about those nobody has seen yet.
class VolumeHold
{
public:
    /// `device`: the device of the held folder, 0 when the file system does not tell.
    explicit VolumeHold(QString folder, qint64 device = 0);
    virtual ~VolumeHold();
    VolumeHold(const VolumeHold &) = delete;
    VolumeHold &operator=(const VolumeHold &) = delete;

    /// The folder through which the volume is held.
    const QString &folder() const { return m_folder; }
    /// The device the folder lay on when it was held; 0 when unknown.
    qint64 device() const { return m_device; }
    /// When the hold was taken, among the holds of the process: a smaller number was taken earlier.
    quint64 order() const { return m_order; }

private:
    QString m_folder;
    qint64 m_device;
    quint64 m_order;
};

/// The system calls that plan work is made of. Every call returns 0 or the errno of the failure and never throws.
/// Everything that changes files on behalf of a plan goes through one object of this interface, so tests can make
/// any single call fail (or end the process right after it) and check that no user file is lost.
class FileSystem
{
public:
    enum class Call {
        Stat,
        RenameNoReplace,
        RenameOverOwnPlaceholder,
        Link,
        Unlink,
        MakeDirectory,
        RemoveDirectory,
        CreateFile,
        CopyFile,
        SyncDirectory,
        ReadFile,
        SyncFile,
        SyncFileSystem,
        HoldVolume,
        CanonicalPath,
    };

    virtual ~FileSystem() = default;

    /// lstat(2) of the path.
    virtual int stat(const QString &path, FileIdentity *out) = 0;
    /// renameat2(2) with RENAME_NOREPLACE: EEXIST when the target exists; EINVAL or ENOSYS where the file system
    /// cannot do it; EXDEV across file systems.
    virtual int renameNoReplace(const QString &from, const QString &to) = 0;
    /// rename(2), which replaces. Used only to move onto a placeholder that the caller has just created itself
    /// exclusively, on file systems without RENAME_NOREPLACE.
    virtual int renameOverOwnPlaceholder(const QString &from, const QString &to) = 0;
    /// link(2): a second name for a file; EEXIST when the new name exists.
    virtual int link(const QString &from, const QString &to) = 0;
    /// unlink(2) of a file or symbolic link.
    virtual int unlink(const QString &path) = 0;
    /// mkdir(2) with mode 0777 (less the umask); EEXIST when something is there.
    virtual int makeDirectory(const QString &path) = 0;
    /// rmdir(2): removes only an empty folder.
    virtual int removeDirectory(const QString &path) = 0;
    /// Creates a new file exclusively (O_CREAT | O_EXCL, mode 0600) holding `contents`, synced to disk.
    virtual int createFile(const QString &path, const QByteArray &contents) = 0;
    /// Creates `to` exclusively and copies into it the data, permission bits and access and modification times of
    /// the regular file `from`, then syncs it. On failure a partly written `to` is left for the caller to remove.
    virtual int copyFile(const QString &from, const QString &to) = 0;
    /// `copyFile`, and on success `copy` gets what an lstat of the finished `to` would give. The copy is counted and
    /// faulted as a `copyFile`; this default copies then takes the lstat, EIO when that fails.
    virtual int copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy);
    /// `copyFileDescribingCopy` without the sync: the copy's data may still be only in memory until a `syncFile` of
    /// it or a `syncFileSystem` of its volume. Counted and faulted as a `copyFile`. This default makes a synced copy,
    /// which is why the default `syncFile` has nothing left to do: a file system overriding one overrides both.
    virtual int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy);
    /// fsync(2) of a regular file (never following a symbolic link). The default does nothing (see
    /// `copyFileUnsynced`).
    virtual int syncFile(const QString &path);
    /// Whether copies into `folder` may be made without their sync (`copyFileUnsynced`) and then made durable many at
    /// once by a `syncFileSystem` of its volume, as surely as by a `syncFile` of each. Callers that get no sync copy by
    /// copy. The default: no. The real file system says yes only where `syncfsCoversFiles` does for the folder's.
    virtual bool syncsCopiesTogether(const QString &folder) const;
    /// syncfs(2) of the file system holding `folder`: everything written to it so far is durable once it returns 0.
    /// Only for a folder that `syncsCopiesTogether` accepts. The default answers ENOSYS, and callers then sync file by
    /// file.
    virtual int syncFileSystem(const QString &folder);
    /// Holds the volume of `folder` from now on, for a later `syncHeldVolume`; empty when the folder cannot be held
    /// (callers then sync file by file). The real file system keeps the folder open. This default only notes the
    /// folder, and its `syncHeldVolume` is a `syncFileSystem` of it.
    virtual std::shared_ptr<VolumeHold> holdVolume(const QString &folder);
    /// syncfs(2) through a hold of this file system: 0 once everything written to the volume is durable, or an error
    /// of writing back any of it since the hold was taken. Counted and faulted as a `syncFileSystem` of the held
    /// folder; only for a folder that `syncsCopiesTogether` accepts. This default is `syncFileSystem(hold.folder())`.
    virtual int syncHeldVolume(const VolumeHold &hold);
    /// Whether calls may be made from several threads at once, each on paths of its own: the real file system's are
    /// independent of each other. The default: no, so that a file system that counts and faults its calls sees them
    /// in the order the caller makes them.
    virtual bool takesConcurrentCalls() const;
    /// realpath(3) of an existing path: absolute, every symbolic link on the way resolved, no "." or "..". `*out` is
    /// set only on success. This default asks the real disk, which is what the real file system does.
    virtual int canonicalPath(const QString &path, QString *out);
    /// fsync(2) of a folder, so that names made or removed in it are durable.
    virtual int syncDirectory(const QString &path) = 0;
    /// Reads at most `limit` bytes of a file.
    virtual int readFile(const QString &path, QByteArray *out, qint64 limit) = 0;

    /// The real file system.
    static std::shared_ptr<FileSystem> posix();
};

} // namespace zelvo
