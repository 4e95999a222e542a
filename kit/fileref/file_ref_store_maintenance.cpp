#include "kit/fileref/file_ref_store.h"

#include "kit/base/path_normalization.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/database/record_persistence.h"
#include "kit/database/volume_identity.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/image_ratio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

using Status = FileRefRecord::Status;

std::optional<QString> resolvedRealPath(const QString &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// Standardized, with symbolic links resolved where the path exists.
QString canonicalForm(const QString &path)
{
    const QString standardized = standardizePath(path);
    return resolvedRealPath(standardized).value_or(standardized);
}

bool isDirectoryPath(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The user's Trash as freedesktop.org lays it out: $XDG_DATA_HOME/Trash, where an unset or relative
// XDG_DATA_HOME means ~/.local/share.
QString homeTrash()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/Trash");
}

// The top folder of the file system that holds `existingPath` (an existing, resolved path).
std::optional<QString> mountPointOf(const QString &existingPath)
{
    struct stat info {};
    if (::stat(QFile::encodeName(existingPath).constData(), &info) != 0)
        return std::nullopt;
    QString current = existingPath;
    while (current != QStringLiteral("/")) {
        const QString parent = QFileInfo(current).path();
        struct stat parentInfo {};
        if (::stat(QFile::encodeName(parent).constData(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
            break;
        current = parent;
    }
    return current;
}

// The Trash folders of the volume holding `existingPath` that exist; none are created.
QStringList volumeTrashes(const QString &existingPath)
{
    QStringList roots;
    const std::optional<QString> mount = mountPointOf(existingPath);
    if (!mount)
        return roots;
    const QString top = *mount == QStringLiteral("/") ? QString() : *mount;
    const QString uid = QString::number(::getuid());
    for (const QString &root : {top + QStringLiteral("/.Trash/") + uid, top + QStringLiteral("/.Trash-") + uid}) {
        if (isDirectoryPath(root))
            roots.append(root);
    }
    return roots;
}

} // namespace

void FileRefStore::updateRefAfterMove(const QString &refId, const QString &newPath) const
{
    m_db->write([&](Database &db) {
        std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, refId);
        if (!ref)
            return;
        ref->currentPath = newPath;
        try {
            const FileStat stat = FileStat::at(newPath);
            ref->inode = stat.inode;
            ref->deviceID = stat.deviceID;
            ref->volumeUUID = volumeUUIDForPath(newPath);
        } catch (const FileStatError &) {
            // Identity stays as it was; the next refresh sorts it out.
        }
        try {
            ref->bookmarkData = BookmarkRef::create(newPath, ref->volumeUUID).data();
        } catch (const BookmarkError &) {
        }
        if (ref->status == Status::Trashed)
            ref->status = Status::Ok;
        ref->update(db, {QStringLiteral("bookmark_data"), QStringLiteral("inode"), QStringLiteral("device_id"),
                         QStringLiteral("volume_uuid"), QStringLiteral("current_path"), QStringLiteral("status")});
    });
}

void FileRefStore::markExcluded(const QString &refId) const
{
    FileRefRecord ref = this->ref(refId);
    ref.status = Status::Excluded;
    save(ref, {QStringLiteral("status")});
}

bool FileRefStore::isInTrash(const QString &path)
{
    try {
        const QString standardized = standardizePath(path);
        const QFileInfo info(standardized);
        const QString parent = canonicalForm(info.path());
        const QString candidate
            = parent == QStringLiteral("/") ? QLatin1Char('/') + info.fileName() : parent + QLatin1Char('/') + info.fileName();

        QStringList roots{homeTrash()};
        // The volume is that of the candidate, or of its folder when the candidate itself is gone.
        roots += volumeTrashes(resolvedRealPath(candidate).value_or(parent));

        for (const QString &root : roots) {
            const QString resolvedRoot = canonicalForm(root);
            if (candidate == resolvedRoot || candidate.startsWith(resolvedRoot + QLatin1Char('/')))
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

int FileRefStore::backfillMissingImageAspects() const
{
    struct Computed
    {
        QString id;
        double aspectRatio;
    };
    std::vector<Computed> computed;
    for (const FileRefRecord &ref : allRefs()) {
        if (ref.fileType != FileType::Image || ref.aspectRatio || ref.status == Status::Excluded
            || ref.status == Status::Trashed)
            continue;
        QString path = ref.currentPath;
        try {
            path = BookmarkRef::fromData(ref.bookmarkData).resolve().path;
        } catch (const BookmarkError &) {
        }
        if (const std::optional<double> aspect = ImageAspect::aspectRatio(path))
            computed.push_back(Computed{ref.id, *aspect});
    }
    if (computed.empty())
        return 0;
    m_db->write([&](Database &db) {
        for (const Computed &value : computed)
            db.execute(QStringLiteral("UPDATE file_refs SET aspect_ratio = ? WHERE id = ?"),
                       {value.aspectRatio, value.id});
    });
    return int(computed.size());
}

int FileRefStore::backfillMissingNativeMeta(const QStringList &refIds) const
{
    if (refIds.isEmpty())
        return 0;
    const auto lacksNativeMeta = [](const FileRefRecord &ref) {
        return !ref.nativeMeta || !NativeMeta::decode(*ref.nativeMeta);
    };
    const auto isEligible = [&](const FileRefRecord &ref) {
        return nativeMetaTypes().contains(ref.fileType) && ref.status != Status::Excluded
            && ref.status != Status::Trashed && lacksNativeMeta(ref);
    };

    // In slices, so that a long list stays below SQLite's limit on bound parameters; still one read transaction.
    constexpr qsizetype kSlice = 500;
    QStringList uniqueIds = refIds;
    uniqueIds.removeDuplicates();
    const std::vector<FileRefRecord> rows = m_db->read([&](Database &db) {
        std::vector<FileRefRecord> found;
        for (qsizetype start = 0; start < uniqueIds.size(); start += kSlice) {
            SqlArguments ids;
            for (const QString &id : uniqueIds.mid(start, kSlice))
                ids.push_back(id);
            std::vector<FileRefRecord> slice = fetchRecords<FileRefRecord>(
                db, QStringLiteral("SELECT * FROM file_refs WHERE id IN (%1)").arg(sqlPlaceholders(ids.size())),
                ids);
            std::move(slice.begin(), slice.end(), std::back_inserter(found));
        }
        return found;
    });

    struct Pending
    {
        QString id;
        QString json;
        std::optional<qint64> mtime;
    };
    std::vector<Pending> pending;
    for (const FileRefRecord &ref : rows) {
        if (!isEligible(ref))
            continue;
        QString path = ref.currentPath;
        try {
            path = BookmarkRef::fromData(ref.bookmarkData).resolve().path;
        } catch (const BookmarkError &) {
        }
        std::optional<NativeMeta> meta;
        if (m_extractNativeMeta) {
            try {
                meta = m_extractNativeMeta(path, ref.fileType);
            } catch (const std::exception &) {
                // One unreadable file must not stop the others.
            }
        }
        if (!meta || meta->isEmpty())
            continue;
        const std::optional<QString> json = meta->encodedJSON();
        if (!json)
            continue;
        pending.push_back(Pending{ref.id, *json, ref.mtime});
    }
    if (pending.empty())
        return 0;

    // A refresh, an exclusion or another back-fill may have come first while the files were read.
    return m_db->write([&](Database &db) {
        int stored = 0;
        for (const Pending &write : pending) {
            const std::optional<FileRefRecord> current = FileRefRecord::fetchOne(db, write.id);
            if (!current || current->mtime != write.mtime || current->status == Status::Excluded
                || current->status == Status::Trashed || !lacksNativeMeta(*current))
                continue;
            db.execute(QStringLiteral("UPDATE file_refs SET native_meta = ? WHERE id = ?"), {write.json, write.id});
            ++stored;
        }
        return stored;
    });
}

} // namespace zelvo
