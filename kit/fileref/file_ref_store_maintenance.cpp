/*
 * Records moves and exclusions on stored file references, and fills in image aspect ratios and
 * native metadata that their rows lack. Both back-fills work in the same order: load the rows,
 * read the files with no database block open, then write the results in one block. Files are found
 * through the bookmark first and the stored path second, and rows marked excluded or trashed are
 * passed over.
 */
#include "kit/fileref/file_ref_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/database/file_stat.h"
#include "kit/database/record_persistence.h"
#include "kit/database/volume_identity.h"
#include "kit/fileops/trash_locations.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/image_ratio.h"

#include <iterator>
#include <memory>

namespace zelvo {

namespace {

using Status = FileRefRecord::Status;

} // namespace

void FileRefStore::updateRefAfterMove(const QString &refId, const QString &newPath) const
{
    m_db->write([&](Database &db) {
        std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, refId);
        if (!ref)
            return;
        // The new path is stored even when the stat or the bookmark below fails, since each of
        // those has its own catch.
        ref->currentPath = newPath;
        try {
            const FileStat stat = FileStat::at(newPath);
            ref->inode = stat.inode;
            ref->deviceID = stat.deviceID;
            ref->volumeUUID = volumeUUIDForPath(newPath);
        } catch (const FileStatError &) {
            // Identity stays as it was; the next refresh sorts it out.
        }
        // This runs after the identity step so that the bookmark gets the new volume UUID. If
        // creation fails, the old bookmark stays beside the new path.
        try {
            ref->bookmarkData = BookmarkRef::create(newPath, ref->volumeUUID).data();
        } catch (const BookmarkError &) {
        }
        // Only a trashed reference becomes ok again. An excluded one stays excluded, and a missing
        // one stays missing until a refresh finds the file.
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
    // Naming only the status column keeps the other values, read before this write, from being
    // written back over newer ones.
    save(ref, {QStringLiteral("status")});
}

bool FileRefStore::isInTrash(const QString &path)
{
    return TrashLocations::contains(path);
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
        // An image that could not be measured still has no ratio, so the next call tries it again.
        if (ref.fileType != FileType::Image || ref.aspectRatio || ref.status == Status::Excluded
            || ref.status == Status::Trashed)
            continue;
        QString path = ref.currentPath;
        try {
            // The bookmark can lead to a file that has moved since its path was stored. The
            // resolved path is used for reading only and is not saved here.
            path = BookmarkRef::fromData(ref.bookmarkData).resolve().path;
        } catch (const BookmarkError &) {
        }
        if (const std::optional<double> aspect = ImageAspect::aspectRatio(path))
            computed.push_back(Computed{ref.id, *aspect});
    }
    if (computed.empty())
        return 0;
    m_db->write([&](Database &db) {
        // Only the references' rows change: the canvas rows kept before the write still hold after it.
        const std::optional<DatabaseStamp> from = DatabaseStamp::of(db);
        for (const Computed &value : computed)
            db.execute(QStringLiteral("UPDATE file_refs SET aspect_ratio = ? WHERE id = ?"),
                       {value.aspectRatio, value.id});
        DatabaseStampSteps::noteSince(*m_db, db, from);
    });
    return int(computed.size());
}

int FileRefStore::backfillMissingNativeMeta(const QStringList &refIds) const
{
    if (refIds.isEmpty())
        return 0;
    // Stored metadata that no longer decodes counts as missing, so it gets replaced.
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
    // A repeated id could fall into two slices, and its file would then be read twice.
    uniqueIds.removeDuplicates();
    const std::vector<FileRefRecord> rows = m_db->read([&](Database &db) {
        std::vector<FileRefRecord> found;
        // With 1200 unique ids, start takes the values 0, 500 and 1000, giving slices of 500, 500
        // and 200.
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
        // The modification time the row had when it was read, kept to detect a content change
        // before the write.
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
        // Without an extractor nothing is gathered, and the method returns 0.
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
            // If the row was read with mtime 100 and a refresh has since stored 200, the JSON may
            // describe the old content and is dropped. Two absent times compare equal, so such a
            // row can still be filled.
            if (!current || current->mtime != write.mtime || current->status == Status::Excluded
                || current->status == Status::Trashed || !lacksNativeMeta(*current))
                continue;
            db.execute(QStringLiteral("UPDATE file_refs SET native_meta = ? WHERE id = ?"), {write.json, write.id});
            // Skipped rows are not counted, so the result can be smaller than the pending list.
            ++stored;
        }
        return stored;
    });
}

} // namespace zelvo
