#pragma once

#include "kit/base/error.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/file_stat.h"
#include "kit/fileref/native_metadata.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QThreadPool;

namespace zelvo {

class Database;
class DatabaseQueue;

/// Persistence and disk identity of the "file_refs" rows of one space (or, unbound, of the references no space
/// holds). Files are first staged into unsaved records outside any transaction, then saved in one write transaction
/// where each reuses the live reference of the same file or becomes a new row. The store keeps no cache: two stores
/// over one database see the same rows. Disk work runs on the caller's thread, so call it off the GUI thread.
class FileRefStore final
{
public:
    class StoreError;

    /// Whether folders among the staged paths are skipped or become references of item kind `directory`.
    enum class ImportScope { FilesOnly, FilesAndDirectories };

    /// How the refresh follows a file its bookmark cannot find: mark it missing at once, or first look for its inode
    /// directly inside the space's source folders.
    enum class IdentityLookup { Skip, SourceFolders };

    /// What a refresh found out about one reference.
    class RefreshOutcome
    {
    public:
        enum class Kind { Relocated, Unchanged, ContentChanged, Missing, Superseded };

        /// The reference points at `path` now (another path, or its own path for a file that was missing and is
        /// back); status `relocated` was written.
        static RefreshOutcome relocated(QString path) { return RefreshOutcome(Kind::Relocated, std::move(path)); }
        /// Nothing that matters changed (identity columns may have been renewed).
        static RefreshOutcome unchanged() { return RefreshOutcome(Kind::Unchanged); }
        /// The content changed (or a trashed file is back): stored facts renewed, understanding marked stale.
        static RefreshOutcome contentChanged() { return RefreshOutcome(Kind::ContentChanged); }
        /// The file was not found; status `missing` was written.
        static RefreshOutcome missing() { return RefreshOutcome(Kind::Missing); }
        /// Another writer changed the row since it was read; nothing was written. Refreshing again later is safe.
        static RefreshOutcome superseded() { return RefreshOutcome(Kind::Superseded); }

        Kind kind() const { return m_kind; }
        /// The new path of a `relocated` outcome; empty for the other kinds.
        const QString &path() const { return m_path; }

        /// "relocated", "unchanged", "contentChanged", "missing", "superseded".
        static QString kindName(Kind kind);
        /// For logs: the kind name, with the path for `relocated` ("relocated(/a/b.txt)").
        QString description() const;

        friend bool operator==(const RefreshOutcome &, const RefreshOutcome &) = default;

    private:
        explicit RefreshOutcome(Kind kind, QString path = {}) : m_kind(kind), m_path(std::move(path)) {}

        Kind m_kind;
        QString m_path;
    };

    /// The volume UUID of the file system holding a path, or nothing.
    using VolumeUUIDLookup = std::function<std::optional<QString>(const QString &path)>;

    /// A store for the space `sessionId`, or an unbound store (shelf-only references) when it is absent. The volume
    /// lookup starts as `VolumeIdentity::uuid`.
    FileRefStore(std::shared_ptr<DatabaseQueue> db, std::optional<QString> sessionId);

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }

    /// Replaces the volume UUID lookup (set once by the owner, before the store is used).
    void setVolumeUUIDLookup(VolumeUUIDLookup lookup);
    std::optional<QString> volumeUUIDForPath(const QString &path) const;

    /// Reads the native metadata of one file of a type; by default `NativeMetaExtractor::extract` (helper process).
    using NativeMetaExtraction = std::function<std::optional<NativeMeta>(const QString &path, FileType type)>;
    /// Replaces the extraction (tests; set before the store is used).
    void setNativeMetaExtraction(NativeMetaExtraction extraction);

    // Staging and reuse -------------------------------------------------------------------------------------------

    /// Stages one absolute path into an unsaved record, or nothing when it is skipped (a folder with `FilesOnly`, or
    /// a path already in `seenPaths`, which is updated). Throws `BookmarkError` or `FileStatError`. `volumeByDevice`,
    /// when given, keeps the volume UUIDs looked up by device number, so staging many files asks once per device.
    std::optional<FileRefRecord> prepareRecord(const QString &path, ImportScope scope, QSet<QString> &seenPaths,
                                               QHash<qint64, std::optional<QString>> *volumeByDevice = nullptr) const;
    /// An absolute path with the stat its lister took (without following a symbolic link at the path).
    struct ListedPath
    {
        QString path;
        FileStat stat;
        bool directory = false;
    };
    /// Stages listed paths in order, from the stats taken while listing (no further stat per file; duplicates and,
    /// with `FilesOnly`, folders skipped). With a pool, up to `maxThreads` threads (this one included) make the
    /// records; the volume lookups and the ids are made on this thread. Throws `BookmarkError`.
    std::vector<FileRefRecord> stageListed(const std::vector<ListedPath> &listed, ImportScope scope,
                                           QThreadPool *pool = nullptr, int maxThreads = 1) const;
    /// The staged record of one listed file on the volume `volumeUUID` (looked up by the caller), without its id:
    /// what `stageListed` makes of each entry, for callers that stage in chunks of their own. Touches nothing of the
    /// store but its space: threads may call it at the same time. Throws `BookmarkError`.
    FileRefRecord stageListedEntry(const ListedPath &entry, const std::optional<QString> &volumeUUID) const;
    /// Stages the paths in order (duplicates skipped). `originalPaths` maps a current path to the path the file came
    /// from, for callers that copied or moved it into place. The first failure aborts the whole batch.
    std::vector<FileRefRecord> stageRecords(const QStringList &paths, ImportScope scope,
                                            const QHash<QString, QString> &originalPaths = {}) const;
    /// Saves staged records inside the caller's write transaction: each reuses the live reference of the same file
    /// (at its path, or moved away from its old path) or is inserted. Results in staged order. Throws
    /// `sessionNotFound` for a bound store whose space is gone, before anything is written.
    std::vector<FileRefRecord> reuseOrCreateRefs(const std::vector<FileRefRecord> &staged, Database &db) const;
    /// Of the given paths and inode numbers, those that live references hold: what saving a batch reads first, one
    /// read of each column whatever the count. Throws `sessionNotFound` for a bound store whose space is gone.
    struct LiveIdentities
    {
        QSet<QString> paths;
        QSet<qint64> inodes;
    };
    LiveIdentities liveIdentitiesAmong(Database &db, const std::vector<QString> &paths,
                                       const std::vector<qint64> &inodes) const;
    /// Whether `live` holds the staged record's path or, where a move could be taken over, its inode.
    static bool knownTo(const LiveIdentities &live, const FileRefRecord &staged);
    /// The paths and inodes of the records of a batch saved so far, for the parts after them.
    struct SavedSoFar
    {
        /// Set before the first part when no two records of the batch share a path (the files of one folder's
        /// listing): the paths are then not kept.
        bool pathsDistinct = false;
        QSet<QString> paths;
        QSet<qint64> inodes;
    };
    /// Saves one part of a batch inside the caller's write transaction: the batch saved in consecutive parts, with one
    /// `saved` carried from part to part, stores what one `reuseOrCreateRefs` of the whole batch stores.
    /// `knownBefore[i]`: whether a live row held `part[i]`'s path or inode before the batch's first part was saved
    /// (`knownTo` of the `liveIdentitiesAmong` read then). The paths may also be read just before their part: a row
    /// an earlier part wrote at one of them is met through `saved`, and one it moved away leaves nothing there to
    /// reuse. True sends the record through the lookups one by one, which is right whatever the rows, only slower.
    /// Each record of the part becomes the reference saved for it, in place.
    void reuseOrCreateRefsPart(std::span<FileRefRecord> part, const std::vector<bool> &knownBefore, SavedSoFar &saved,
                               Database &db) const;
    /// The same, taking the staged records over instead of copying them.
    std::vector<FileRefRecord> reuseOrCreateRefs(std::vector<FileRefRecord> &&staged, Database &db) const;
    /// `stageRecords`, then one write transaction of `reuseOrCreateRefs`.
    std::vector<FileRefRecord> reuseOrCreateRefs(const QStringList &paths, ImportScope scope,
                                                 const QHash<QString, QString> &originalPaths = {}) const;

    /// One reference by id. Throws `refNotFound`, or `refNotInSession` when it belongs to another space (or, for an
    /// unbound store, to any space).
    FileRefRecord ref(const QString &refId) const;
    /// Every reference of the store's space (unbound: those of no space), in no particular order.
    std::vector<FileRefRecord> allRefs() const;

    // Refresh -----------------------------------------------------------------------------------------------------

    /// Re-checks one reference against the disk and records what changed. Status writes are refused (outcome
    /// `superseded`) when another writer changed the row since it was read. Throws the errors of `ref`,
    /// `sessionNotFound` from the inode search, and `BookmarkError`/`FileStatError` where a found file cannot be
    /// recorded.
    RefreshOutcome refresh(const QString &refId, IdentityLookup lookup = IdentityLookup::SourceFolders) const;
    /// Records that the reference's file went with the watched folder it was in (deleted, moved away, or replaced by
    /// something else at its path): status `missing`, without looking through whatever is at the path now. Excluded,
    /// trashed and already missing references, and rows changed by another writer since they were read, are left alone
    /// (`unchanged`, `superseded`). Throws the errors of `ref`.
    RefreshOutcome markLostWithFolder(const QString &refId) const;
    /// A missing reference whose file turned up at `path` follows it (`relocated`): the file there has the
    /// reference's inode on its device, is of its kind and may be the file last seen (size and time). Anything else
    /// leaves the row alone (`unchanged`); a row changed by another writer since it was read is `superseded`. For a
    /// file that a watcher saw arrive after its old path was reported gone. Throws the errors of `ref`.
    RefreshOutcome followToPath(const QString &refId, const QString &path) const;

    /// realpath(3) of a path, or nothing when it cannot be resolved.
    static std::optional<QString> realPath(const QString &path);

    // Maintenance -------------------------------------------------------------------------------------------------

    /// Records that the program moved the reference's file to `newPath` (a missing row is ignored). A trashed
    /// reference becomes `ok`; other statuses stay.
    void updateRefAfterMove(const QString &refId, const QString &newPath) const;
    /// Sets the reference's status to `excluded`; the refresh and the back-fills skip it from then on.
    void markExcluded(const QString &refId) const;
    /// True when `path` lies in (or is) a Trash folder: the user's ($XDG_DATA_HOME/Trash) or that of the volume
    /// holding it (<mount>/.Trash/<uid>, <mount>/.Trash-<uid>). Never fails.
    static bool isInTrash(const QString &path);
    /// Fills the aspect ratio of image references that have none; returns how many were filled.
    int backfillMissingImageAspects() const;
    /// Extracts and stores the native metadata of the given references (any space) whose images, videos or audio
    /// files have none yet; returns how many were stored. Blocks while the metadata helper runs.
    int backfillMissingNativeMeta(const QStringList &refIds) const;

    /// The file types whose native metadata is extracted: image, video, audio.
    static const QSet<FileType> &nativeMetaTypes();

private:
    FileRefRecord stagedRecord(const QString &path, const FileStat &stat, bool directory,
                               QHash<qint64, std::optional<QString>> *volumeByDevice) const;
    /// The staged record of a file on the given volume, without its id yet.
    FileRefRecord unnamedRecord(const QString &path, const FileStat &stat, bool directory,
                                const std::optional<QString> &volumeUUID) const;
    RefreshOutcome refreshTrashed(FileRefRecord ref) const;
    RefreshOutcome relocateByInodeOrMarkMissing(FileRefRecord &ref, const FileRefRecord &asRead,
                                                IdentityLookup lookup) const;
    /// Records the reference at `found` (whose stat is `stat`), unless the row changed since `asRead`.
    RefreshOutcome relocateTo(FileRefRecord &ref, const FileRefRecord &asRead, const QString &found,
                              const FileStat &stat) const;
    /// Reuses the live reference of one staged file, takes over the one of a move, or inserts the record.
    FileRefRecord reuseOrCreateRef(const FileRefRecord &record, Database &db) const;
    /// Whether a live row of the staged file's inode at another path may be taken over (it has inode, device and
    /// volume).
    static bool takesOverMoves(const FileRefRecord &staged);
    std::optional<FileRefRecord> reusableRelocationCandidate(const FileRefRecord &staged, Database &db) const;
    std::optional<QString> findByInode(qint64 inode, FileRefRecord::ItemKind kind, const std::optional<QString> &storedUUID,
                                       const std::optional<qint64> &storedDeviceID) const;
    void save(const FileRefRecord &ref, const QStringList &columns) const;
    /// Writes `columns` of `ref` while the row is still as `asRead`, then `afterWrite` in the same transaction; the
    /// write's move of the database stamp is noted as one that changes no canvas row, so `afterWrite` must change
    /// none either.
    bool saveStatusIfUnchangedSinceRead(const FileRefRecord &ref, const QStringList &columns,
                                        const FileRefRecord &asRead,
                                        const std::function<void(Database &, const FileRefRecord &)> &afterWrite
                                        = {}) const;

    std::shared_ptr<DatabaseQueue> m_db;
    std::optional<QString> m_sessionId;
    VolumeUUIDLookup m_volumeUUIDForPath;
    NativeMetaExtraction m_extractNativeMeta;
};

/// The failures of `FileRefStore`; no description texts, callers choose their own by case.
class FileRefStore::StoreError : public Error
{
public:
    enum class Case { SessionNotFound, RefNotFound, RefNotInSession };

    static StoreError sessionNotFound(const QString &sessionId) { return {Case::SessionNotFound, sessionId, {}}; }
    static StoreError refNotFound(const QString &refId) { return {Case::RefNotFound, refId, {}}; }
    /// The requested reference and the store's own space (absent for an unbound store).
    static StoreError refNotInSession(const QString &refId, const std::optional<QString> &sessionId)
    {
        return {Case::RefNotInSession, refId, sessionId};
    }

    Case errorCase() const { return m_case; }
    /// `sessionNotFound`: the space id; `refNotFound`, `refNotInSession`: the reference id.
    const QString &id() const { return m_id; }
    /// `refNotInSession`: the store's space.
    const std::optional<QString> &sessionId() const { return m_sessionId; }


    friend bool operator==(const StoreError &a, const StoreError &b)
    {
        return a.m_case == b.m_case && a.m_id == b.m_id && a.m_sessionId == b.m_sessionId;
    }

private:
    StoreError(Case errorCase, QString id, std::optional<QString> sessionId);

    Case m_case;
    QString m_id;
    std::optional<QString> m_sessionId;
};

} // namespace zelvo
