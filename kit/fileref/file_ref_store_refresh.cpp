#include "kit/fileref/file_ref_store.h"

#include "kit/base/path_normalization.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/database/file_stat.h"
#include "kit/database/file_stat_identity.h"
#include "kit/database/session_record.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/image_ratio.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace zelvo {

namespace {

using Status = FileRefRecord::Status;
using Outcome = FileRefStore::RefreshOutcome;

const QString kBookmarkData = QStringLiteral("bookmark_data");
const QString kInode = QStringLiteral("inode");
const QString kDeviceID = QStringLiteral("device_id");
const QString kVolumeUUID = QStringLiteral("volume_uuid");
const QString kCurrentPath = QStringLiteral("current_path");
const QString kStatus = QStringLiteral("status");
const QString kMtime = QStringLiteral("mtime");
const QString kSizeBytes = QStringLiteral("size_bytes");
const QString kAspectRatio = QStringLiteral("aspect_ratio");
const QString kNativeMeta = QStringLiteral("native_meta");

std::optional<FileStat> refreshStatOf(const QString &path)
{
    try {
        return FileStat::at(path);
    } catch (const FileStatError &) {
        return std::nullopt;
    }
}

void markUnderstandingStale(Database &db, const FileRefRecord &ref)
{
    db.execute(QStringLiteral("UPDATE understanding SET content_stale = 1 WHERE file_ref_id = ?"), {ref.id});
}

} // namespace

std::optional<QString> FileRefStore::realPath(const QString &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

FileRefStore::RefreshOutcome FileRefStore::refresh(const QString &refId, IdentityLookup lookup) const
{
    FileRefRecord ref = this->ref(refId);
    FileRefRecord asRead = ref;

    if (ref.status == Status::Excluded)
        return Outcome::unchanged();
    if (ref.status == Status::Trashed)
        return refreshTrashed(std::move(ref));

    std::optional<BookmarkRef::Resolution> resolution;
    try {
        resolution = BookmarkRef::fromData(ref.bookmarkData).resolve();
    } catch (const BookmarkError &error) {
        // Bytes that are no bookmark of ours (written elsewhere, or damaged) say nothing about the file: take the
        // stored path as a stale resolution so the bookmark is renewed, instead of losing a file that is there.
        if (error.errorCase() == BookmarkError::Case::MalformedData && refreshStatOf(ref.currentPath))
            resolution = BookmarkRef::Resolution{ref.currentPath, true};
    }
    const std::optional<FileStat> stat = resolution ? refreshStatOf(resolution->path) : std::nullopt;
    if (!stat)
        return relocateByInodeOrMarkMissing(ref, asRead, lookup);

    const QString &resolvedPath = resolution->path;
    const std::optional<QString> uuid = volumeUUIDForPath(resolvedPath);
    const std::optional<QString> uuidOrStored = uuid ? uuid : ref.volumeUUID;

    const std::optional<QString> realResolved = realPath(resolvedPath);
    const std::optional<QString> realCurrent = realPath(ref.currentPath);
    const bool samePath = (realResolved && realCurrent) ? *realResolved == *realCurrent
                                                        : resolvedPath == ref.currentPath;

    if (!samePath || ref.status == Status::Missing) {
        // Moved (or back at its own path after having been missing): follow it.
        ref.bookmarkData = BookmarkRef::create(resolvedPath, uuid).data();
        ref.currentPath = resolvedPath;
        ref.inode = stat->inode;
        ref.deviceID = stat->deviceID;
        ref.volumeUUID = samePath ? uuidOrStored : uuid;
        ref.status = Status::Relocated;
        const bool written = saveStatusIfUnchangedSinceRead(
            ref, {kBookmarkData, kInode, kDeviceID, kVolumeUUID, kCurrentPath, kStatus}, asRead);
        return written ? Outcome::relocated(resolvedPath) : Outcome::superseded();
    }

    if (resolution->isStale) {
        ref.bookmarkData = BookmarkRef::create(resolvedPath, uuidOrStored).data();
        ref.inode = stat->inode;
        ref.deviceID = stat->deviceID;
        ref.volumeUUID = uuidOrStored;
        if (!saveStatusIfUnchangedSinceRead(ref, {kBookmarkData, kInode, kDeviceID, kVolumeUUID}, asRead))
            return Outcome::superseded();
        // The next write of this refresh compares against what it just wrote.
        asRead.inode = ref.inode;
        asRead.deviceID = ref.deviceID;
        asRead.volumeUUID = ref.volumeUUID;
    }

    if (!ref.mtime || *ref.mtime != stat->mtimeNanos) {
        ref.mtime = stat->mtimeNanos;
        ref.sizeBytes = stat->sizeBytes;
        ref.deviceID = stat->deviceID;
        ref.volumeUUID = uuidOrStored;
        ref.nativeMeta.reset();
        QStringList columns{kMtime, kSizeBytes, kDeviceID, kVolumeUUID, kNativeMeta};
        if (ref.fileType == FileType::Image) {
            // An image that cannot be read after the edit keeps its old aspect ratio.
            if (const std::optional<double> aspect = ImageAspect::aspectRatio(resolvedPath)) {
                ref.aspectRatio = aspect;
                columns.insert(4, kAspectRatio);
            }
        }
        const bool written = saveStatusIfUnchangedSinceRead(ref, columns, asRead, &markUnderstandingStale);
        return written ? Outcome::contentChanged() : Outcome::superseded();
    }

    if (!ref.deviceID || *ref.deviceID != stat->deviceID || ref.volumeUUID != uuidOrStored) {
        ref.deviceID = stat->deviceID;
        ref.volumeUUID = uuidOrStored;
        const bool written = saveStatusIfUnchangedSinceRead(ref, {kDeviceID, kVolumeUUID}, asRead);
        return written ? Outcome::unchanged() : Outcome::superseded();
    }
    return Outcome::unchanged();
}

FileRefStore::RefreshOutcome FileRefStore::markLostWithFolder(const QString &refId) const
{
    FileRefRecord ref = this->ref(refId);
    if (ref.status == Status::Excluded || ref.status == Status::Trashed || ref.status == Status::Missing)
        return Outcome::unchanged();
    const FileRefRecord asRead = ref;
    ref.status = Status::Missing;
    return saveStatusIfUnchangedSinceRead(ref, {kStatus}, asRead) ? Outcome::missing() : Outcome::superseded();
}

FileRefStore::RefreshOutcome FileRefStore::refreshTrashed(FileRefRecord ref) const
{
    const FileRefRecord asRead = ref;
    // Only the same file back at the stored path counts: the Trash itself is never searched.
    const std::optional<FileStat> stat = refreshStatOf(ref.currentPath);
    if (!stat)
        return Outcome::unchanged();
    const std::optional<QString> uuid = volumeUUIDForPath(ref.currentPath);
    if (ref.inode) {
        if (*ref.inode != stat->inode)
            return Outcome::unchanged();
        if (ref.volumeUUID && uuid) {
            if (*ref.volumeUUID != *uuid)
                return Outcome::unchanged();
        } else if (ref.deviceID && *ref.deviceID != stat->deviceID) {
            return Outcome::unchanged();
        }
    }

    ref.status = Status::Ok;
    ref.inode = stat->inode;
    ref.deviceID = stat->deviceID;
    if (uuid)
        ref.volumeUUID = uuid;
    try {
        ref.bookmarkData = BookmarkRef::create(ref.currentPath, ref.volumeUUID).data();
    } catch (const BookmarkError &) {
        // The old bookmark stays; the path is known to hold the file anyway.
    }
    ref.nativeMeta.reset();
    // Written only while the row is still the trashed reference that was read: an exclusion or a recorded move in
    // the meantime must not be overwritten with "ok" and the identity of the old path.
    const bool written = m_db->write([&](Database &db) {
        const std::optional<FileRefRecord> current = FileRefRecord::fetchOne(db, ref.id);
        if (!current || current->status != Status::Trashed || current->currentPath != asRead.currentPath
            || current->mtime != asRead.mtime || current->inode != asRead.inode
            || current->deviceID != asRead.deviceID || current->volumeUUID != asRead.volumeUUID)
            return false;
        // Only the reference's row changes: the canvas rows kept before it still hold (see
        // `saveStatusIfUnchangedSinceRead`).
        const std::optional<DatabaseStamp> from = DatabaseStamp::of(db);
        ref.update(db, {kStatus, kInode, kDeviceID, kVolumeUUID, kBookmarkData, kNativeMeta});
        DatabaseStampSteps::noteSince(*m_db, db, from);
        return true;
    });
    return written ? Outcome::contentChanged() : Outcome::superseded();
}

FileRefStore::RefreshOutcome FileRefStore::relocateByInodeOrMarkMissing(FileRefRecord &ref,
                                                                        const FileRefRecord &asRead,
                                                                        IdentityLookup lookup) const
{
    if (lookup == IdentityLookup::SourceFolders && ref.inode && (ref.volumeUUID || ref.deviceID)) {
        const std::optional<QString> found =
            findByInode(*ref.inode, ref.resolvedItemKind(), ref.volumeUUID, ref.deviceID);
        const std::optional<FileStat> foundStat = found ? std::optional(FileStat::at(*found)) : std::nullopt;
        if (foundStat && mayBeFileLastSeenAs(*foundStat, ref.sizeBytes, ref.mtime))
            return relocateTo(ref, asRead, *found, *foundStat);
    }
    ref.status = Status::Missing;
    return saveStatusIfUnchangedSinceRead(ref, {kStatus}, asRead) ? Outcome::missing() : Outcome::superseded();
}

FileRefStore::RefreshOutcome FileRefStore::relocateTo(FileRefRecord &ref, const FileRefRecord &asRead,
                                                      const QString &found, const FileStat &stat) const
{
    const std::optional<QString> uuid = volumeUUIDForPath(found);
    const BookmarkRef bookmark = BookmarkRef::create(found, uuid);
    ref.currentPath = found;
    ref.inode = stat.inode;
    ref.deviceID = stat.deviceID;
    ref.volumeUUID = uuid;
    ref.status = Status::Relocated;
    ref.bookmarkData = bookmark.data();
    const bool written = saveStatusIfUnchangedSinceRead(
        ref, {kBookmarkData, kInode, kDeviceID, kVolumeUUID, kCurrentPath, kStatus}, asRead);
    return written ? Outcome::relocated(found) : Outcome::superseded();
}

FileRefStore::RefreshOutcome FileRefStore::followToPath(const QString &refId, const QString &path) const
{
    FileRefRecord ref = this->ref(refId);
    const FileRefRecord asRead = ref;
    if (ref.status != Status::Missing || !ref.inode || !ref.deviceID)
        return Outcome::unchanged();
    const std::optional<FileStat> stat = refreshStatOf(path);
    // Inode numbers are reused at once on Linux: the number alone does not make the file the same one.
    if (!stat || stat->inode != *ref.inode || stat->deviceID != *ref.deviceID
        || !mayBeFileLastSeenAs(*stat, ref.sizeBytes, ref.mtime))
        return Outcome::unchanged();
    const bool isDirectory = ref.resolvedItemKind() == FileRefRecord::ItemKind::Directory;
    if (QFileInfo(path).isDir() != isDirectory)
        return Outcome::unchanged();
    return relocateTo(ref, asRead, path, *stat);
}

std::optional<QString> FileRefStore::findByInode(qint64 inode, FileRefRecord::ItemKind kind,
                                                 const std::optional<QString> &storedUUID,
                                                 const std::optional<qint64> &storedDeviceID) const
{
    if (!m_sessionId)
        return std::nullopt;
    const std::optional<SessionRecord> session
        = m_db->read([&](Database &db) { return SessionRecord::fetchOne(db, *m_sessionId); });
    if (!session)
        throw StoreError::sessionNotFound(*m_sessionId);

    for (const QString &sourcePath : session->sourcePaths) {
        const QString folder = expandTilde(sourcePath);
        const QByteArray encodedFolder = QFile::encodeName(folder);
        std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(encodedFolder.constData()), &::closedir);
        if (!dir)
            continue;
        std::optional<std::optional<QString>> folderUUID; // looked up once, when first needed
        while (const dirent *entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name.startsWith('.')) // hidden entries, "." and ".."
                continue;
            QByteArray entryPath = encodedFolder;
            if (!entryPath.endsWith('/'))
                entryPath.append('/');
            entryPath.append(name);
            // A symbolic link is not the file itself, even when it points at it.
            struct stat info {};
            if (::lstat(entryPath.constData(), &info) != 0 || S_ISLNK(info.st_mode))
                continue;
            if (qint64(info.st_ino) != inode)
                continue;
            // Inode numbers are reused at once on Linux: a folder that took a deleted file's number is not that file.
            const bool isDirectory = S_ISDIR(info.st_mode);
            if (isDirectory != (kind == FileRefRecord::ItemKind::Directory) || (!isDirectory && !S_ISREG(info.st_mode)))
                continue;
            if (storedUUID) {
                if (!folderUUID)
                    folderUUID = volumeUUIDForPath(folder);
                if (*folderUUID != storedUUID)
                    continue;
            } else if (!storedDeviceID || *storedDeviceID != qint64(quint64(info.st_dev))) {
                continue;
            }
            return QFile::decodeName(entryPath);
        }
    }
    return std::nullopt;
}

void FileRefStore::save(const FileRefRecord &ref, const QStringList &columns) const
{
    m_db->write([&](Database &db) { ref.update(db, columns); });
}

bool FileRefStore::saveStatusIfUnchangedSinceRead(
    const FileRefRecord &ref, const QStringList &columns, const FileRefRecord &asRead,
    const std::function<void(Database &, const FileRefRecord &)> &afterWrite) const
{
    return m_db->write([&](Database &db) {
        // The write changes this reference's row and, after it, what `afterWrite` changes (the understanding's stale
        // mark): none of the canvas's groups, cards or associations. Its move of the stamp is noted while the
        // connection is held, so that the canvas rows kept at its start still hold after it; the checks of a whole
        // space's files after it opens would otherwise make the first edit read every row again.
        const std::optional<DatabaseStamp> from = DatabaseStamp::of(db);
        const std::optional<FileRefRecord> row = FileRefRecord::fetchOne(db, ref.id);
        if (!row)
            return false;
        const bool unchanged = row->status != Status::Excluded && row->status != Status::Trashed
            && row->status == asRead.status && row->currentPath == asRead.currentPath && row->mtime == asRead.mtime
            && row->inode == asRead.inode && row->deviceID == asRead.deviceID
            && row->volumeUUID == asRead.volumeUUID;
        if (!unchanged)
            return false;
        ref.update(db, columns);
        if (afterWrite)
            afterWrite(db, ref);
        DatabaseStampSteps::noteSince(*m_db, db, from);
        return true;
    });
}

} // namespace zelvo
