/*
 * Stages files into unsaved records and saves them as rows of "file_refs", so that a file already
 * referenced keeps its row even after a move. Staging does the disk work outside any transaction:
 * type, stat, volume UUID, bookmark, image ratio. Saving runs inside one write transaction: it
 * first reads which staged paths and inodes live rows hold, inserts the unknown records together,
 * and sends the rest through a lookup by path, then by inode, and inserts what neither finds. Live
 * means status 'ok' or 'relocated' throughout. Inode numbers mean something only together with a
 * volume UUID or device number, which is why the identity checks compare them jointly.
 */
#include "kit/fileref/file_ref_store.h"

#include "kit/base/chunked_work.h"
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

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <type_traits>
#include <sys/stat.h>

namespace zelvo {

namespace {

/// Records each staging thread makes at a time.
constexpr std::size_t kStagingChunk = 256;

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
    // Reached only by a value outside the enumerators. Without a default label, a compiler can
    // warn when a new case is not handled above.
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

/// `a` before `b` in the order of their code points, which is the order SQLite compares their UTF-8 in: UTF-16 code
/// units compare alike except that surrogates (characters past U+FFFF) come after U+E000 to U+FFFF.
bool refStoreCodePointLess(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    // Equal leading units are passed over eight at a time: the paths of one folder share a long prefix.
    while (i + 8 <= common && std::memcmp(a.data() + i, b.data() + i, 8 * sizeof(char16_t)) == 0)
        i += 8;
    // The skipped blocks may end just before a difference, so the remaining units are compared
    // singly; the first unequal pair decides.
    for (; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Moves the surrogates above the rest of the 16-bit range: U+E000 becomes 0xD800 and
        // U+FFFF becomes 0xF7FF, while 0xD800 becomes 0xF800 and 0xDFFF becomes 0xFFFF. Units
        // below 0xD800 keep their value, so no two units share a rank.
        const auto rank = [](char16_t unit) {
            return unit >= 0xE000 ? unit - 0x800 : unit >= 0xD800 ? unit + 0x2000 : int(unit);
        };
        return rank(x) < rank(y);
    }
    // With all common units equal, the shorter text is a prefix of the longer and comes first;
    // equal texts give false, as a strict ordering must.
    return a.size() < b.size();
}

/// Which of `values` (of the indexed column `column`, all within [`low`, `high`]) live rows of "file_refs" hold. One
/// range read over the column's index answers when the range holds few rows besides them (a new folder, a database
/// that does not know it yet); otherwise the values are looked up in bounded lists.
template<typename Value>
QSet<Value> refStoreLiveValuesAmong(Database &db, const QString &column, const std::vector<Value> &values,
                                    const Value &low, const Value &high)
{
    constexpr std::size_t kValuesPerLookup = 500;
    const auto valueOf = [](const Row &row) {
        if constexpr (std::is_same_v<Value, QString>)
            return row[0].toText();
        else
            return row[0].toInt64();
    };
    QSet<Value> live;
    // Leaves room for 1024 rows beyond one per value: for 3 values the read stops at 1027 rows.
    const qint64 limit = qint64(values.size()) + 1024;
    const std::vector<Row> inRange = db.fetchAll(QStringLiteral("SELECT %1 FROM file_refs WHERE %1 BETWEEN ? AND ? "
                                                                "AND status IN ('ok','relocated') LIMIT ?")
                                                     .arg(column),
                                                 {low, high, limit});
    // Fewer rows than the limit prove that the read was not cut short. The result may then hold
    // values from the range that nobody asked about, which is harmless as long as callers only
    // test their own values against it.
    if (qint64(inRange.size()) < limit) {
        for (const Row &row : inRange)
            live.insert(valueOf(row));
        return live;
    }
    // The range read hit its limit, so its rows are dropped and the values are asked for by name:
    // 1200 values take three statements of 500, 500 and 200.
    for (std::size_t start = 0; start < values.size(); start += kValuesPerLookup) {
        const std::size_t count = std::min(kValuesPerLookup, values.size() - start);
        const SqlArguments arguments(values.begin() + qsizetype(start), values.begin() + qsizetype(start + count));
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT %1 FROM file_refs WHERE %1 IN (%2) "
                                                         "AND status IN ('ok','relocated')")
                                              .arg(column, sqlPlaceholders(count)),
                                          arguments))
            live.insert(valueOf(row));
    }
    return live;
}

// A live candidate C at the staged record's path describes the same file as the staged S.
bool matchesIdentity(const FileRefRecord &candidate, const FileRefRecord &staged)
{
    // A missing time or size on either side counts as no match, so two records that both lack them
    // are not taken for the same file.
    const auto sizeAndTimeMatch = [&] {
        return candidate.mtime && staged.mtime && *candidate.mtime == *staged.mtime && candidate.sizeBytes
            && staged.sizeBytes && *candidate.sizeBytes == *staged.sizeBytes;
    };
    // With a volume known for the staged file, equal inodes are required first. The volume UUIDs
    // then decide if the candidate has one; otherwise an equal device number is enough, and size
    // with time is the last resort.
    if (staged.volumeUUID) {
        if (!candidate.inode || !staged.inode || *candidate.inode != *staged.inode)
            return false;
        if (candidate.volumeUUID)
            return *candidate.volumeUUID == *staged.volumeUUID;
        if (candidate.deviceID && staged.deviceID && *candidate.deviceID == *staged.deviceID)
            return true;
        return sizeAndTimeMatch();
    }
    // The staged file's volume could not be determined but the row's is recorded, so nothing
    // confirms that they are the same; even equal size and time do not count here.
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
    // A value outside the enumerators gives an empty string.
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
    // Builds texts such as "refNotFound(r1)", and for the session mismatch "refNotInSession(r1,
    // s1)", or "refNotInSession(r1, nil)" when the store is unbound.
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
    // Calling an empty std::function throws std::bad_function_call, so a store whose lookup was
    // set to an empty one reports no volume instead.
    if (!m_volumeUUIDForPath)
        return std::nullopt;
    return m_volumeUUIDForPath(path);
}

const QSet<FileType> &FileRefStore::nativeMetaTypes()
{
    // Built once on first use, which C++ makes safe between threads, so the returned reference
    // stays valid for callers to keep.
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
    // A folder skipped for FilesOnly returns before this point and is not entered in seenPaths. A
    // path is entered before its stat, so one whose stat throws still counts as seen if the caller
    // goes on with the same set.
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
        // The volume is found in one of three ways: asked for directly without a cache, taken from
        // the cache, or asked for and then cached. An absent UUID is cached too, so a device
        // without one is not asked about again for each file; testing the iterator rather than the
        // value is what tells the two apart.
        volumeUUID = volumeUUIDForPath(path);
    } else if (const auto known = volumeByDevice->constFind(stat.deviceID); known != volumeByDevice->cend()) {
        volumeUUID = *known;
    } else {
        volumeUUID = volumeUUIDForPath(path);
        volumeByDevice->insert(stat.deviceID, volumeUUID);
    }
    FileRefRecord record = unnamedRecord(path, stat, directory, volumeUUID);
    record.id = newIdentifier();
    return record;
}

// Makes the whole record except its id. It changes no member, which lets several threads of
// stageListed run it at once; the volume is handed in so that no thread has to look it up.
FileRefRecord FileRefStore::unnamedRecord(const QString &path, const FileStat &stat, bool directory,
                                          const std::optional<QString> &volumeUUID) const
{
    // The stat above serves the bookmark too; a relative path is made absolute by the plain form.
    const BookmarkRef bookmark = QDir::isAbsolutePath(path) ? BookmarkRef::create(path, stat, directory, volumeUUID)
                                                            : BookmarkRef::create(path, volumeUUID);

    FileRefRecord record;
    record.sessionId = m_sessionId;
    record.bookmarkData = bookmark.data();
    record.inode = stat.inode;
    record.deviceID = stat.deviceID;
    record.volumeUUID = volumeUUID;
    // Both paths start equal. stageRecords may replace the original one afterwards, and a takeover
    // of a moved file later changes only the current one.
    record.originalPath = path;
    record.currentPath = path;
    record.fileType = inferFileType(path);
    record.status = FileRefRecord::Status::Ok;
    record.sizeBytes = stat.sizeBytes;
    record.mtime = stat.mtimeNanos;
    // Needs the file itself, not just its stat, so images cost more to stage than other files.
    if (record.fileType == FileType::Image)
        record.aspectRatio = ImageAspect::aspectRatio(path);
    record.itemKind = directory ? FileRefRecord::ItemKind::Directory : FileRefRecord::ItemKind::File;
    return record;
}

std::vector<FileRefRecord> FileRefStore::stageListed(const std::vector<ListedPath> &listed, ImportScope scope,
                                                     QThreadPool *pool, int maxThreads) const
{
    // Points into `listed` instead of copying entries; the caller's vector must stay unchanged
    // until staging is done.
    std::vector<const ListedPath *> taken;
    taken.reserve(listed.size());
    QSet<QString> seenPaths;
    seenPaths.reserve(qsizetype(listed.size()));
    // Files on one device share its volume: one lookup per device, on this thread, for the first file of each.
    QHash<qint64, std::optional<QString>> volumeByDevice;
    for (const ListedPath &entry : listed) {
        Q_ASSERT_X(QDir::isAbsolutePath(entry.path), "FileRefStore::stageListed", "needs absolute paths");
        if ((entry.directory && scope == ImportScope::FilesOnly) || seenPaths.contains(entry.path))
            continue;
        seenPaths.insert(entry.path);
        taken.push_back(&entry);
        // Every device of a taken entry is entered here, before any staging thread starts. From
        // then on the hash is only read, so the threads need no lock.
        if (!volumeByDevice.contains(entry.stat.deviceID))
            volumeByDevice.insert(entry.stat.deviceID, volumeUUIDForPath(entry.path));
    }

    // Sized in full up front: each index has its own slot, so threads write to different elements,
    // nothing reallocates, and the result keeps the listed order whichever thread finishes first.
    std::vector<FileRefRecord> staged(taken.size());
    const auto stageRange = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const ListedPath &entry = *taken[i];
            staged[i] = unnamedRecord(entry.path, entry.stat, entry.directory, volumeByDevice.value(entry.stat.deviceID));
        }
    };
    // stageRange borrows local variables by reference, and the ids below are written into the same
    // records, so the work must have ended before this function goes on.
    if (pool && maxThreads > 1)
        ChunkedWork::run(*pool, taken.size(), kStagingChunk, maxThreads, stageRange);
    else
        stageRange(0, taken.size());
    // Ids in staged order, made on this thread: ids made one after another sort one after another.
    for (FileRefRecord &record : staged)
        record.id = newIdentifier();
    return staged;
}

FileRefRecord FileRefStore::stageListedEntry(const ListedPath &entry, const std::optional<QString> &volumeUUID) const
{
    Q_ASSERT_X(QDir::isAbsolutePath(entry.path), "FileRefStore::stageListedEntry", "needs an absolute path");
    // The id stays unset: the caller has to assign one before the record is saved.
    return unnamedRecord(entry.path, entry.stat, entry.directory, volumeUUID);
}

std::vector<FileRefRecord> FileRefStore::stageRecords(const QStringList &paths, ImportScope scope,
                                                      const QHash<QString, QString> &originalPaths) const
{
    std::vector<FileRefRecord> staged;
    staged.reserve(std::size_t(paths.size()));
    QSet<QString> seenPaths;
    // Files on one device share its volume: one lookup (and its stat) per device, not per file.
    QHash<qint64, std::optional<QString>> volumeByDevice;
    // A stat or bookmark error leaves this loop as an exception, and the records staged so far are
    // lost with it.
    for (const QString &path : paths) {
        if (std::optional<FileRefRecord> record = prepareRecord(path, scope, seenPaths, &volumeByDevice))
            staged.push_back(std::move(*record));
    }
    // The keys must be spelled exactly like the entries of `paths`, since currentPath is the given
    // path unchanged. A path without an entry keeps itself as its original path.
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
    // The explicit copy is a temporary, which selects the overload that works in place and leaves
    // the caller's records as they were.
    return reuseOrCreateRefs(std::vector<FileRefRecord>(staged), db);
}

std::vector<FileRefRecord> FileRefStore::reuseOrCreateRefs(std::vector<FileRefRecord> &&staged, Database &db) const
{
    Q_ASSERT_X(db.isInTransaction(), "FileRefStore::reuseOrCreateRefs", "must run inside the caller's transaction");
    std::vector<QString> paths;
    std::vector<qint64> inodes;
    paths.reserve(staged.size());
    for (const FileRefRecord &record : staged) {
        paths.push_back(record.currentPath);
        // Only a record with inode, device and volume can take over a moved row, so other inodes
        // would widen the read without ever being used.
        if (takesOverMoves(record))
            inodes.push_back(*record.inode);
    }
    // This must come before the first write: it also checks that the space exists, and `known` has
    // to describe the rows as they were before the batch.
    const LiveIdentities live = liveIdentitiesAmong(db, paths, inodes);
    std::vector<bool> known;
    known.reserve(staged.size());
    for (const FileRefRecord &record : staged)
        known.push_back(knownTo(live, record));
    // pathsDistinct stays false because the caller may pass the same path twice; the second record
    // then goes through the lookup and can find the row written for the first.
    SavedSoFar saved;
    reuseOrCreateRefsPart(staged, known, saved, db);
    return std::move(staged);
}

void FileRefStore::reuseOrCreateRefsPart(std::span<FileRefRecord> part, const std::vector<bool> &knownBefore,
                                         SavedSoFar &saved, Database &db) const
{
    Q_ASSERT_X(db.isInTransaction(), "FileRefStore::reuseOrCreateRefsPart", "must run inside the caller's transaction");
    Q_ASSERT(knownBefore.size() == part.size());
    // Most staged files are new to the database: one read before the batch told which of them no live row knew, by
    // path or (for those a move could be taken over for) by inode. Those are inserted together, many rows to one
    // statement; the others, and those whose path or inode an earlier record of the batch has, go through the lookups
    // one by one. Rows are written in staged order, the new ones before each record looked up after them, so every
    // lookup sees what the records before it wrote.
    if (!saved.pathsDistinct)
        saved.paths.reserve(saved.paths.size() + qsizetype(part.size()));
    // The records new to the database since the last looked-up one, inserted as they stand.
    std::size_t pendingFrom = 0;
    const auto insertPending = [&](std::size_t end) {
        if (pendingFrom < end)
            FileRefRecord::insertAll(db, std::span<const FileRefRecord>(part.subspan(pendingFrom, end - pendingFrom)));
        pendingFrom = end;
    };
    // With records 0 to 4 of which only 2 is known, reaching 2 inserts 0 and 1 together, looks up
    // 2 and sets pendingFrom to 3; the call after the loop inserts 3 and 4.
    for (std::size_t i = 0; i < part.size(); ++i) {
        FileRefRecord &record = part[i];
        // Has to be worked out before this record's own path and inode are added below, or every
        // record would seem to have been met before and none would be inserted in bulk.
        const bool metBefore = (!saved.pathsDistinct && saved.paths.contains(record.currentPath))
            || (takesOverMoves(record) && saved.inodes.contains(*record.inode));
        if (!saved.pathsDistinct)
            saved.paths.insert(record.currentPath);
        // Kept even when the record has no volume UUID and cannot take over a move itself: its row
        // can still be the candidate for a later record, matched by device number.
        if (record.inode)
            saved.inodes.insert(*record.inode);
        if (!knownBefore[i] && !metBefore)
            continue;
        // Writes the waiting records first, because the lookup reads the table and one of them may
        // be the very row it has to find.
        insertPending(i);
        record = reuseOrCreateRef(record, db);
        pendingFrom = i + 1;
    }
    insertPending(part.size());
}

FileRefStore::LiveIdentities FileRefStore::liveIdentitiesAmong(Database &db, const std::vector<QString> &paths,
                                                               const std::vector<qint64> &inodes) const
{
    // An unbound store has no space to check. For a bound one, this stops the batch before any row
    // is written.
    if (m_sessionId && !db.fetchOne(QStringLiteral("SELECT 1 FROM sessions WHERE id = ?"), {*m_sessionId}))
        throw StoreError::sessionNotFound(*m_sessionId);
    LiveIdentities live;
    if (!paths.empty()) {
        // The bounds must follow the order SQLite uses for BETWEEN. By plain UTF-16 units, a path
        // with U+1F600 (first unit 0xD83D) would sort before one with U+FF01, although SQLite puts
        // it after; low and high would be swapped and the range would come back empty.
        const auto [lowest, highest] = std::minmax_element(
            paths.begin(), paths.end(), [](const QString &a, const QString &b) { return refStoreCodePointLess(a, b); });
        live.paths = refStoreLiveValuesAmong(db, QStringLiteral("current_path"), paths, *lowest, *highest);
    }
    if (!inodes.empty()) {
        const auto [lowest, highest] = std::minmax_element(inodes.begin(), inodes.end());
        live.inodes = refStoreLiveValuesAmong(db, QStringLiteral("inode"), inodes, *lowest, *highest);
    }
    return live;
}

bool FileRefStore::knownTo(const LiveIdentities &live, const FileRefRecord &staged)
{
    // An inode hit is only a hint, as the number may belong to another volume or to a row that
    // still has its file. True merely sends the record to reuseOrCreateRef, which checks properly.
    return live.paths.contains(staged.currentPath) || (takesOverMoves(staged) && live.inodes.contains(*staged.inode));
}

FileRefRecord FileRefStore::reuseOrCreateRef(const FileRefRecord &record, Database &db) const
{
    // The query does not filter by session_id, so live rows of other spaces are among the
    // candidates. Several rows may share the path, and one that fails matchesIdentity, such as
    // that of a file since replaced, is left untouched.
    const std::vector<FileRefRecord> atPath = fetchRecords<FileRefRecord>(
        db, QStringLiteral("SELECT * FROM file_refs WHERE current_path = ? AND status IN ('ok','relocated')"),
        {record.currentPath});
    std::vector<FileRefRecord> matching;
    for (const FileRefRecord &candidate : atPath) {
        if (matchesIdentity(candidate, record))
            matching.push_back(candidate);
    }

    if (std::optional<FileRefRecord> survivor = FileRefIdentity::survivor(matching, db)) {
        // A match can rest on part of the identity, for example an equal volume UUID with a new
        // device number, or a row saved without a UUID. Renewing the three columns lets later
        // lookups match directly. Size and time are left as stored, and without a difference no
        // write happens.
        if (survivor->volumeUUID != record.volumeUUID || survivor->deviceID != record.deviceID
            || survivor->inode != record.inode) {
            survivor->volumeUUID = record.volumeUUID;
            survivor->deviceID = record.deviceID;
            survivor->inode = record.inode;
            survivor->update(db, {QStringLiteral("volume_uuid"), QStringLiteral("device_id"), QStringLiteral("inode")});
        }
        return std::move(*survivor);
    }

    // Tried only after the path lookup, so a row already at this path wins over one that would
    // have to be moved here.
    if (std::optional<FileRefRecord> moved = reusableRelocationCandidate(record, db)) {
        // The row keeps its id, original path, size and time; only where the file is and how to
        // find it again are replaced. The column list of the update must name each field set here,
        // or the returned record and the row would differ.
        moved->bookmarkData = record.bookmarkData;
        moved->currentPath = record.currentPath;
        moved->inode = record.inode;
        moved->deviceID = record.deviceID;
        moved->volumeUUID = record.volumeUUID;
        moved->status = FileRefRecord::Status::Relocated;
        moved->update(db, {QStringLiteral("bookmark_data"), QStringLiteral("current_path"), QStringLiteral("inode"),
                           QStringLiteral("device_id"), QStringLiteral("volume_uuid"), QStringLiteral("status")});
        return std::move(*moved);
    }

    record.insert(db);
    return record;
}

std::vector<FileRefRecord> FileRefStore::reuseOrCreateRefs(const QStringList &paths, ImportScope scope,
                                                           const QHash<QString, QString> &originalPaths) const
{
    // Staged before the transaction opens, so that slow disk work does not hold up other writers,
    // and a staging error leaves the database untouched.
    const std::vector<FileRefRecord> staged = stageRecords(paths, scope, originalPaths);
    return m_db->write([&](Database &db) { return reuseOrCreateRefs(staged, db); });
}

bool FileRefStore::takesOverMoves(const FileRefRecord &staged)
{
    return staged.inode && staged.deviceID && staged.volumeUUID;
}

std::optional<FileRefRecord> FileRefStore::reusableRelocationCandidate(const FileRefRecord &staged,
                                                                      Database &db) const
{
    // The code below dereferences the staged inode, device and volume without testing them again;
    // this check is what allows it.
    if (!takesOverMoves(staged))
        return std::nullopt;
    const std::vector<FileRefRecord> rows = fetchRecords<FileRefRecord>(
        db,
        QStringLiteral("SELECT * FROM file_refs WHERE inode = ? AND current_path != ? "
                       "AND status IN ('ok','relocated')"),
        {*staged.inode, staged.currentPath});

    std::vector<FileRefRecord> reusable;
    for (const FileRefRecord &row : rows) {
        // Equal inode numbers on different volumes are unrelated files. The row's UUID decides
        // when it has one; the device number stands in only for a row without.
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
            // An unknown volume is treated like the same one: unless the old path is shown to lie
            // elsewhere, its row still has its file and must not be taken away. The staged file
            // then gets a row of its own.
            if (!uuid || *uuid == *staged.volumeUUID)
                continue;
            // A different UUID alone is not enough; the device number from the fresh stat must
            // differ as well before the equal inode counts as coincidence.
            if (stat.deviceID != *staged.deviceID)
                reusable.push_back(row);
        } catch (const FileStatError &error) {
            // Only these two codes show that nothing is at the old path. After any other error,
            // such as EACCES, the file may still be there, so the row is not reused.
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
    // Compares two optionals: both absent are equal, so an unbound store accepts only references
    // of no space, and a bound store rejects those as well as the ones of other spaces.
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
        // Needs its own statement, since in SQL a comparison "= NULL" is never true and binding an
        // absent id above would find no rows.
        return fetchRecords<FileRefRecord>(db, QStringLiteral("SELECT * FROM file_refs WHERE session_id IS NULL"));
    });
}

} // namespace zelvo
