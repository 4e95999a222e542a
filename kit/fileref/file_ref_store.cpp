#include "kit/fileref/file_ref_store.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_identity.h"
#include "kit/database/file_stat.h"
#include "kit/database/record_persistence.h"
#include "kit/database/volume_identity.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/image_ratio.h"
#include "kit/fileref/native_metadata_extractor.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace zelvo {

namespace {

const char *errorCaseName(FileRefStore::StoreError::Case errorCase)
{
    switch (errorCase) {
    case FileRefStore::StoreError::Case::SessionNotFound:
        return "sessionNotFound";
    case FileRefStore::StoreError::Case::RefNotFound:
        return "refNotFound";
    case FileRefStore::StoreError::Case::RefNotInSession:
        return "refNotInSession";
    }
    return "unknown";
}

// Is-directory as the file's resource value: a link to a folder counts as a folder; an unreadable value counts as a
// file.
bool isDirectory(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

// A live candidate C at the staged record's path describes the same file as the staged S.
bool matchesIdentity(const FileRefRecord &candidate, const FileRefRecord &staged)
{
    const auto sizeAndTimeMatch = [&] {
        return candidate.mtime && staged.mtime && *candidate.mtime == *staged.mtime && candidate.sizeBytes
            && staged.sizeBytes && *candidate.sizeBytes == *staged.sizeBytes;
    };
    if (staged.volumeUUID) {
        if (!candidate.inode || !staged.inode || *candidate.inode != *staged.inode)
            return false;
        if (candidate.volumeUUID)
            return *candidate.volumeUUID == *staged.volumeUUID;
        if (candidate.deviceID && staged.deviceID && *candidate.deviceID == *staged.deviceID)
            return true;
        return sizeAndTimeMatch();
    }
    if (candidate.volumeUUID)
        return false;
    return sizeAndTimeMatch();
}

} // namespace

// RefreshOutcome ----------------------------------------------------------------------------------------------------

QString FileRefStore::RefreshOutcome::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Relocated:
        return QStringLiteral("relocated");
    case Kind::Unchanged:
        return QStringLiteral("unchanged");
    case Kind::ContentChanged:
        return QStringLiteral("contentChanged");
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::Superseded:
        return QStringLiteral("superseded");
    }
    return {};
}

QString FileRefStore::RefreshOutcome::description() const
{
    if (m_kind == Kind::Relocated)
        return kindName(m_kind) + QLatin1Char('(') + m_path + QLatin1Char(')');
    return kindName(m_kind);
}

// StoreError --------------------------------------------------------------------------------------------------------

FileRefStore::StoreError::StoreError(Case errorCase, QString id, std::optional<QString> sessionId)
    : m_case(errorCase), m_id(std::move(id)), m_sessionId(std::move(sessionId))
{
    std::string message = std::string(errorCaseName(errorCase)) + "(" + m_id.toStdString();
    if (m_case == Case::RefNotInSession)
        message += ", " + (m_sessionId ? m_sessionId->toStdString() : std::string("nil"));
    setMessage(message + ")");
}

// The store ---------------------------------------------------------------------------------------------------------

FileRefStore::FileRefStore(std::shared_ptr<DatabaseQueue> db, std::optional<QString> sessionId)
    : m_db(std::move(db)), m_sessionId(std::move(sessionId)),
      m_volumeUUIDForPath([](const QString &path) { return VolumeIdentity::uuid(path); }),
      m_extractNativeMeta([](const QString &path, FileType type) { return NativeMetaExtractor::extract(path, type); })
{
}

void FileRefStore::setNativeMetaExtraction(NativeMetaExtraction extraction)
{
    m_extractNativeMeta = std::move(extraction);
}

void FileRefStore::setVolumeUUIDLookup(VolumeUUIDLookup lookup)
{
    m_volumeUUIDForPath = std::move(lookup);
}

std::optional<QString> FileRefStore::volumeUUIDForPath(const QString &path) const
{
    if (!m_volumeUUIDForPath)
        return std::nullopt;
    return m_volumeUUIDForPath(path);
}

const QSet<FileType> &FileRefStore::nativeMetaTypes()
{
    static const QSet<FileType> types{FileType::Image, FileType::Video, FileType::Audio};
    return types;
}

// Staging -----------------------------------------------------------------------------------------------------------

std::optional<FileRefRecord> FileRefStore::prepareRecord(const QString &path, ImportScope scope,
                                                         QSet<QString> &seenPaths,
                                                         QHash<qint64, std::optional<QString>> *volumeByDevice) const
{
    const bool directory = isDirectory(path);
    if (directory && scope == ImportScope::FilesOnly)
        return std::nullopt;
    if (seenPaths.contains(path))
        return std::nullopt;
    seenPaths.insert(path);

    // The stat first, so that a file that vanished since it was listed fails with its stat error.
    return stagedRecord(path, FileStat::at(path), directory, volumeByDevice);
}

FileRefRecord FileRefStore::stagedRecord(const QString &path, const FileStat &stat, bool directory,
                                         QHash<qint64, std::optional<QString>> *volumeByDevice) const
{
    std::optional<QString> volumeUUID;
    if (!volumeByDevice) {
        volumeUUID = volumeUUIDForPath(path);
    } else if (const auto known = volumeByDevice->constFind(stat.deviceID); known != volumeByDevice->cend()) {
        volumeUUID = *known;
    } else {
        volumeUUID = volumeUUIDForPath(path);
        volumeByDevice->insert(stat.deviceID, volumeUUID);
    }
    // The stat above serves the bookmark too; a relative path is made absolute by the plain form.
    const BookmarkRef bookmark = QDir::isAbsolutePath(path) ? BookmarkRef::create(path, stat, directory, volumeUUID)
                                                            : BookmarkRef::create(path, volumeUUID);

    FileRefRecord record;
    record.id = newIdentifier();
    record.sessionId = m_sessionId;
    record.bookmarkData = bookmark.data();
    record.inode = stat.inode;
    record.deviceID = stat.deviceID;
    record.volumeUUID = volumeUUID;
    record.originalPath = path;
    record.currentPath = path;
    record.fileType = inferFileType(path);
    record.status = FileRefRecord::Status::Ok;
    record.sizeBytes = stat.sizeBytes;
    record.mtime = stat.mtimeNanos;
    if (record.fileType == FileType::Image)
        record.aspectRatio = ImageAspect::aspectRatio(path);
    record.itemKind = directory ? FileRefRecord::ItemKind::Directory : FileRefRecord::ItemKind::File;
    return record;
}

std::vector<FileRefRecord> FileRefStore::stageListed(const std::vector<ListedPath> &listed, ImportScope scope) const
{
    std::vector<FileRefRecord> staged;
    staged.reserve(listed.size());
    QSet<QString> seenPaths;
    seenPaths.reserve(qsizetype(listed.size()));
    QHash<qint64, std::optional<QString>> volumeByDevice;
    for (const ListedPath &entry : listed) {
        Q_ASSERT_X(QDir::isAbsolutePath(entry.path), "FileRefStore::stageListed", "needs absolute paths");
        if ((entry.directory && scope == ImportScope::FilesOnly) || seenPaths.contains(entry.path))
            continue;
        seenPaths.insert(entry.path);
        staged.push_back(stagedRecord(entry.path, entry.stat, entry.directory, &volumeByDevice));
    }
    return staged;
}

std::vector<FileRefRecord> FileRefStore::stageRecords(const QStringList &paths, ImportScope scope,
                                                      const QHash<QString, QString> &originalPaths) const
{
    std::vector<FileRefRecord> staged;
    staged.reserve(std::size_t(paths.size()));
    QSet<QString> seenPaths;
    // Files on one device share its volume: one lookup (and its stat) per device, not per file.
    QHash<qint64, std::optional<QString>> volumeByDevice;
    for (const QString &path : paths) {
        if (std::optional<FileRefRecord> record = prepareRecord(path, scope, seenPaths, &volumeByDevice))
            staged.push_back(std::move(*record));
    }
    if (!originalPaths.isEmpty()) {
        for (FileRefRecord &record : staged) {
            const auto original = originalPaths.constFind(record.currentPath);
            if (original != originalPaths.cend())
                record.originalPath = *original;
        }
    }
    return staged;
}

// Saving ------------------------------------------------------------------------------------------------------------

std::vector<FileRefRecord> FileRefStore::reuseOrCreateRefs(const std::vector<FileRefRecord> &staged,
                                                           Database &db) const
{
    Q_ASSERT_X(db.isInTransaction(), "FileRefStore::reuseOrCreateRefs", "must run inside the caller's transaction");
    if (m_sessionId
        && !db.fetchOne(QStringLiteral("SELECT 1 FROM sessions WHERE id = ?"), {*m_sessionId}))
        throw StoreError::sessionNotFound(*m_sessionId);

    std::vector<FileRefRecord> results;
    results.reserve(staged.size());
    for (const FileRefRecord &record : staged) {
        const std::vector<FileRefRecord> atPath = fetchRecords<FileRefRecord>(
            db, QStringLiteral("SELECT * FROM file_refs WHERE current_path = ? AND status IN ('ok','relocated')"),
            {record.currentPath});
        std::vector<FileRefRecord> matching;
        for (const FileRefRecord &candidate : atPath) {
            if (matchesIdentity(candidate, record))
                matching.push_back(candidate);
        }

        if (std::optional<FileRefRecord> survivor = FileRefIdentity::survivor(matching, db)) {
            if (survivor->volumeUUID != record.volumeUUID || survivor->deviceID != record.deviceID
                || survivor->inode != record.inode) {
                survivor->volumeUUID = record.volumeUUID;
                survivor->deviceID = record.deviceID;
                survivor->inode = record.inode;
                survivor->update(db, {QStringLiteral("volume_uuid"), QStringLiteral("device_id"),
                                      QStringLiteral("inode")});
            }
            results.push_back(std::move(*survivor));
            continue;
        }

        if (std::optional<FileRefRecord> moved = reusableRelocationCandidate(record, db)) {
            moved->bookmarkData = record.bookmarkData;
            moved->currentPath = record.currentPath;
            moved->inode = record.inode;
            moved->deviceID = record.deviceID;
            moved->volumeUUID = record.volumeUUID;
            moved->status = FileRefRecord::Status::Relocated;
            moved->update(db, {QStringLiteral("bookmark_data"), QStringLiteral("current_path"),
                               QStringLiteral("inode"), QStringLiteral("device_id"), QStringLiteral("volume_uuid"),
                               QStringLiteral("status")});
            results.push_back(std::move(*moved));
            continue;
        }

        record.insert(db);
        results.push_back(record);
    }
    return results;
}

std::vector<FileRefRecord> FileRefStore::reuseOrCreateRefs(const QStringList &paths, ImportScope scope,
                                                           const QHash<QString, QString> &originalPaths) const
{
    const std::vector<FileRefRecord> staged = stageRecords(paths, scope, originalPaths);
    return m_db->write([&](Database &db) { return reuseOrCreateRefs(staged, db); });
}

std::optional<FileRefRecord> FileRefStore::reusableRelocationCandidate(const FileRefRecord &staged,
                                                                      Database &db) const
{
    if (!staged.inode || !staged.deviceID || !staged.volumeUUID)
        return std::nullopt;
    const std::vector<FileRefRecord> rows = fetchRecords<FileRefRecord>(
        db,
        QStringLiteral("SELECT * FROM file_refs WHERE inode = ? AND current_path != ? "
                       "AND status IN ('ok','relocated')"),
        {*staged.inode, staged.currentPath});

    std::vector<FileRefRecord> reusable;
    for (const FileRefRecord &row : rows) {
        const bool sameVolume = row.volumeUUID ? *row.volumeUUID == *staged.volumeUUID
                                               : (row.deviceID && *row.deviceID == *staged.deviceID);
        if (!sameVolume)
            continue;
        try {
            const FileStat stat = FileStat::at(row.currentPath);
            if (stat.inode != *staged.inode) {
                reusable.push_back(row); // another file sits at the old path now
                continue;
            }
            // The same inode is still at the old path: a second hard link, unless that path is on another volume.
            const std::optional<QString> uuid = volumeUUIDForPath(row.currentPath);
            if (!uuid || *uuid == *staged.volumeUUID)
                continue;
            if (stat.deviceID != *staged.deviceID)
                reusable.push_back(row);
        } catch (const FileStatError &error) {
            if (error.code() == ENOENT || error.code() == ENOTDIR)
                reusable.push_back(row); // the file left that path
        }
    }
    return FileRefIdentity::survivor(reusable, db);
}

// Lookups -----------------------------------------------------------------------------------------------------------

FileRefRecord FileRefStore::ref(const QString &refId) const
{
    std::optional<FileRefRecord> record = m_db->read([&](Database &db) { return FileRefRecord::fetchOne(db, refId); });
    if (!record)
        throw StoreError::refNotFound(refId);
    if (record->sessionId != m_sessionId)
        throw StoreError::refNotInSession(refId, m_sessionId);
    return std::move(*record);
}

std::vector<FileRefRecord> FileRefStore::allRefs() const
{
    return m_db->read([&](Database &db) {
        if (m_sessionId)
            return fetchRecords<FileRefRecord>(db, QStringLiteral("SELECT * FROM file_refs WHERE session_id = ?"),
                                               {*m_sessionId});
        return fetchRecords<FileRefRecord>(db, QStringLiteral("SELECT * FROM file_refs WHERE session_id IS NULL"));
    });
}

} // namespace zelvo
