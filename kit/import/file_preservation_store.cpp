/*
 * Lists the file references in use that may lose their file, and replaces one such file at a time
 * with a copy the reference then points at. The slow copying happens between a read and a write of
 * the database, so no transaction is open during it. Because the database and the disk can both
 * change in that gap, the write repeats the checks made before the copy. A failure after the copy
 * was made discards it, and the error goes on to the caller.
 */
#include "kit/import/file_preservation_store.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/external_import_failure.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/volume_identity.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/import/external_file_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <cstdlib>

#include <unistd.h>

namespace zelvo {
namespace {

using PreservationFailure = ExternalImportFailure;

// Marked noreturn so that callers can use a value right after the check that called this, such as
// the fetched row in `preserve`.
[[noreturn]] void preservationChanged(const QString &path)
{
    throw PreservationFailure(PreservationFailure::Case::ChangedSource, path);
}

// Turns the stat's own error into the import's file error, keeping path and code, so callers of
// `preserve` meet one kind of error for an unreadable file.
FileStat preservationStat(const QString &path)
{
    try {
        return FileStat::at(path);
    } catch (const FileStatError &error) {
        throw ExternalImportFileError(error.path(), error.code());
    }
}

// All four values must be recorded and equal. A reference with even one of them empty counts as
// different, and `preserve` then reports a changed source instead of copying a file it cannot
// identify.
bool preservationSameIdentity(const FileRefRecord &reference, const FileStat &stat)
{
    return reference.inode && reference.deviceID && reference.mtime && reference.sizeBytes
        && *reference.inode == stat.inode && *reference.deviceID == stat.deviceID && *reference.mtime == stat.mtimeNanos
        && *reference.sizeBytes == stat.sizeBytes;
}

bool preservationReadable(const QString &path)
{
    const QFileInfo info(path);
    // `exists` follows links, so a link to nothing is not readable. `access` asks for the
    // permission without opening the file.
    return info.exists() && ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

} // namespace

FilePreservationStore::FilePreservationStore(std::shared_ptr<DatabaseQueue> db) : m_db(std::move(db))
{
    Q_ASSERT(m_db);
}

QString FilePreservationStore::legacyShelfDirectory()
{
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        downloads = QDir::homePath() + QStringLiteral("/Downloads");
    const QString folder = QDir::cleanPath(downloads + QStringLiteral("/Zelvo Shelf"));
    // The canonical path is empty when the folder does not exist; the unresolved path is used
    // then, so that references to files once kept there are still recognized.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? folder : resolved;
}

std::vector<FilePreservationStore::Candidate> FilePreservationStore::candidates(const ExternalFileImportPolicy &policy) const
{
    const std::vector<FileRefRecord> references = m_db->read([](Database &db) {
        std::vector<FileRefRecord> rows;
        for (const Row &row : db.fetchAll(QStringLiteral(
                 "SELECT f.* FROM file_refs f WHERE f.status NOT IN ('trashed', 'excluded')\n"
                 "AND (EXISTS(SELECT 1 FROM cards c WHERE c.file_ref_id = f.id)\n"
                 "  OR EXISTS(SELECT 1 FROM shelf_items s WHERE s.file_ref_id = f.id))\n"
                 "ORDER BY f.current_path, f.id")))
            rows.push_back(FileRefRecord::fromRow(row));
        return rows;
    });
    const QString legacy = legacyShelfDirectory();
    std::vector<Candidate> result;
    result.reserve(references.size());
    for (const FileRefRecord &reference : references) {
        const QString &path = reference.currentPath;
        // The slash keeps neighbours out: "Zelvo Shelf/a.png" matches, "Zelvo Shelf 2/a.png" does
        // not.
        const bool legacyShelf = path == legacy || path.startsWith(legacy + QLatin1Char('/'));
        result.push_back({reference, legacyShelf || policy.requiresCopy(path), preservationReadable(path)});
    }
    return result;
}

// Throws unless the stored row still equals the caller's copy in path, bookmark and file identity,
// and no plan has a claim on the file. It only reads, and `preserve` runs it twice: before the
// copy, and again inside the write transaction.
void FilePreservationStore::validate(const FileRefRecord &reference, Database &db)
{
    const std::optional<FileRefRecord> row = FileRefRecord::fetchOne(db, reference.id);
    if (!row || row->currentPath != reference.currentPath || row->bookmarkData != reference.bookmarkData
        || row->inode != reference.inode || row->deviceID != reference.deviceID || row->mtime != reference.mtime
        || row->sizeBytes != reference.sizeBytes || row->status == FileRefRecord::Status::Excluded
        || row->status == FileRefRecord::Status::Trashed)
        preservationChanged(reference.currentPath);

    // Any plan being applied anywhere may be about to move this very file.
    std::vector<PlanRecord> plans;
    // All plans are read, not just those with this file, since one being applied in any space
    // refuses the request. Their rowid order is kept within each space's list.
    for (const Row &planRow : db.fetchAll(QStringLiteral("SELECT * FROM plans ORDER BY rowid")))
        plans.push_back(PlanRecord::fromRow(planRow));
    QHash<QString, PlanRecord> planById;
    QHash<QString, std::vector<PlanRecord>> plansBySpace;
    QStringList spaceOrder;
    for (const PlanRecord &plan : plans) {
        if (plan.status == PlanRecord::Status::Applying)
            throw PreservationFailure(PreservationFailure::Case::BusyReference, reference.currentPath);
        planById.insert(plan.id, plan);
        if (!plansBySpace.contains(plan.sessionId))
            spaceOrder.append(plan.sessionId);
        plansBySpace[plan.sessionId].push_back(plan);
    }
    QSet<QString> undoable;
    for (const QString &space : std::as_const(spaceOrder)) {
        // Which plans can be undone is worked out from a space's whole list of plans, so they are
        // grouped by space first.
        for (const PlanRecord &plan : ApplyEngine::undoableApplyStack(plansBySpace.value(space)))
            undoable.insert(plan.id);
    }

    // A move of this file that can still be undone, retried or rolled back keeps it where it is.
    for (const Row &itemRow : db.fetchAll(QStringLiteral("SELECT * FROM plan_items WHERE file_ref_id = ?1"),
                                          {reference.id})) {
        const PlanItemRecord item = PlanItemRecord::fromRow(itemRow);
        // A skipped item moves nothing, and an item whose plan was not among those read cannot be
        // judged; neither holds the file.
        if (item.op == PlanItemRecord::Op::Skip || !planById.contains(item.planId))
            continue;
        const PlanRecord &plan = planById[item.planId];
        if (plan.kind == PlanRecord::Kind::Export)
            continue;
        // In a partly applied plan, each item that is not reverted blocks the file, whether or not
        // it was done.
        const bool unsettledPartial =
            plan.status == PlanRecord::Status::Partial && item.status != PlanItemRecord::Status::Reverted;
        // A done item blocks while its plan can be undone, or when the plan was rolled back and
        // the item is still done. Done in an applied plan that is no longer undoable, it does not.
        const bool undoableDone = item.status == PlanItemRecord::Status::Done
            && (plan.status == PlanRecord::Status::RolledBack || undoable.contains(plan.id));
        if (unsettledPartial || undoableDone)
            throw PreservationFailure(PreservationFailure::Case::BusyReference, reference.currentPath);
    }
}

QString FilePreservationStore::preserve(const FileRefRecord &reference, const QString &destination,
                                        const ExternalFileImportPolicy &policy) const
{
    // Phase 1: the reference may move and its file is still the one it describes.
    m_db->read([&](Database &db) { validate(reference, db); });
    const QString source = reference.currentPath;
    // This stat is the yardstick for the later ones: it must match the reference now, and the
    // source must still match it after the copy and again inside the write.
    const FileStat before = preservationStat(source);
    if (!preservationSameIdentity(reference, before))
        preservationChanged(source);

    // Phase 2: one verified copy in a new import folder (removed by `prepare` itself when it fails).
    const ExternalFileImport::Batch batch = ExternalFileImport::prepare({source}, destination, policy, true);
    try {
        if (batch.urls.isEmpty())
            preservationChanged(source);
        const QString copy = batch.urls.first();
        // A source written to during the copy may have given a mix of old and new content, so the
        // copy is given up.
        if (!(preservationStat(source) == before))
            preservationChanged(source);
        const FileStat copied = preservationStat(copy);
        const std::optional<QString> volume = VolumeIdentity::uuid(copy);
        // The bookmark takes the same stat and volume that are written to the row below, so the
        // two describe the same file.
        const BookmarkRef bookmark = BookmarkRef::create(copy, copied, QFileInfo(copy).isDir(), volume);

        // Phase 3: the reference moves to the copy, checked once more against the database and the disk.
        m_db->write([&](Database &db) {
            // Time has passed since the first check: a plan may have started, or the reference may
            // have been moved. From here to the commit, no other write can come between this check
            // and the update.
            validate(reference, db);
            if (!(preservationStat(source) == before))
                preservationChanged(source);
            std::optional<FileRefRecord> row = FileRefRecord::fetchOne(db, reference.id);
            if (!row)
                preservationChanged(source);
            // Every field that `validate` and `preservationSameIdentity` compare is replaced
            // together. One left at the source's value would make the next check of this reference
            // fail.
            row->bookmarkData = bookmark.data();
            row->inode = copied.inode;
            row->deviceID = copied.deviceID;
            row->sizeBytes = copied.sizeBytes;
            row->mtime = copied.mtimeNanos;
            row->volumeUUID = volume;
            row->currentPath = copy;
            row->status = FileRefRecord::Status::Ok;
            row->update(db);
        });
        return copy;
    } catch (...) {
        // Runs for a failure at any point since the copy was made, the write transaction included,
        // so the copy does not stay behind without a reference.
        batch.discard(m_db, destination);
        throw;
    }
}

} // namespace zelvo
