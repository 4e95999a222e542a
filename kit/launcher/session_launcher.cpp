#include "kit/launcher/session_launcher.h"

#include "kit/base/caught_exception.h"
#include "kit/base/chunk_pipeline.h"
#include "kit/base/file_writeback.h"
#include "kit/base/ids.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_name_decoding.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/session_store.h"
#include "kit/telemetry/usage_event.h"
#include "kit/telemetry/usage_telemetry.h"

#include <QDir>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::SessionLauncher {

namespace {

constexpr double kAssumedCardWidth = 162;
/// The most a bulk insert widens the connection's page cache to.
constexpr qint64 kLargestBulkCacheKiB = 1 << 20;

/// For the creating transaction only, settings of the connection, given back afterwards however it ended (a setting
/// refused only costs speed, and is logged):
/// - room in the page cache for every page the transaction writes (two rows and their indexes per file): with less,
///   SQLite spills pages to the log mid-transaction and reads them back, and creation slows down more than linearly.
///   Not with the rollback journal in memory (or none), as a database built aside has it: there a spilled page goes
///   straight to its place in the file, where the commit would have written it, and the connection's usual cache
///   does better than one that first touches a page of memory for every page of the database;
/// - statement journals stay in memory: a many-row insert inside a larger transaction keeps a copy of each page it
///   changes, to undo itself alone should a row fail; SQLite writes those copies to a temporary file past 64 KiB,
///   which for a large folder is more bytes than the rows themselves;
/// - with a write-ahead log, the commit leaves its pages in the log (synced there, as every commit is) instead of
///   copying them into the database file at once, with a second sync, before the call returns: `copyLogBack` does
///   that afterwards, off the path the caller waits on. Until then readers find the pages in the log, and any later
///   checkpoint (the next commit's automatic one included) copies them.
/// - foreign keys are not enforced, on a database built aside (its rollback journal in memory or none) whose
///   connection no other work shares: every row the creation writes points at the space it inserts, the references
///   it inserts or finds live in the same transaction, or nothing, and it deletes no row and changes no key, so no
///   check could fail and no cascade could fire. Checked, each inserted file reference and card would cost a look-up
///   in the table it points at and in each of the eight tables that point at file references, about as much as the
///   inserts themselves. A shared database (with its write-ahead log) keeps them: the setting belongs to the
///   connection, and work queued on it between the switch and the creation would run unchecked, its cascades not
///   fired.
/// The first three touch no schema: they are changed with the connection's prepared statements kept, so a creation
/// after another runs the inserts the first one prepared (a 256-row insert is a long statement to prepare). The
/// enforcement of foreign keys is compiled into each statement, so switching it makes SQLite prepare them anew, once
/// for the creation and once after it.
/// Whether pages a transaction spills before its commit cost no more than those it writes at the commit: with the
/// rollback journal kept in memory or none kept, a spilled page is written where it belongs, once.
bool launcherJournalSpillsCheaply(const QString &journalMode)
{
    return journalMode == QLatin1String("memory") || journalMode == QLatin1String("off");
}

class LauncherCommitSettings
{
public:
    /// `roomKiB`: the page cache the transaction needs; a larger one is kept.
    LauncherCommitSettings(DatabaseQueue &db, qint64 roomKiB) : m_db(db)
    {
        try {
            m_db.inDatabaseKeepingStatements([&](Database &database) {
                const std::optional<SqlValue> mode = database.fetchScalar(QStringLiteral("PRAGMA journal_mode"));
                const QString journal = mode ? mode->toText().toLower() : QString();
                // Negative counts KiB, positive pages of at least 4 KiB.
                const std::optional<SqlValue> cache = database.fetchScalar(QStringLiteral("PRAGMA cache_size"));
                const qint64 kibBefore = cache ? (cache->toInt64() < 0 ? -cache->toInt64() : cache->toInt64() * 4) : 0;
                if (cache && roomKiB > kibBefore && !launcherJournalSpillsCheaply(journal)) {
                    database.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-roomKiB));
                    m_cacheSize = cache->toInt64();
                }
                const std::optional<SqlValue> tempStore = database.fetchScalar(QStringLiteral("PRAGMA temp_store"));
                if (tempStore && tempStore->toInt64() != kTempStoreMemory) {
                    database.execute(QStringLiteral("PRAGMA temp_store = %1").arg(kTempStoreMemory));
                    m_tempStore = tempStore->toInt64();
                }
                // SQLite cannot switch it inside a transaction, and a shared database keeps it: there the creation
                // stays checked.
                if (const std::optional<SqlValue> keys = database.fetchScalar(QStringLiteral("PRAGMA foreign_keys"));
                    keys && keys->toInt64() != 0 && !database.isInTransaction()
                    && launcherJournalSpillsCheaply(journal)) {
                    database.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
                    m_foreignKeysOff = true;
                }
                const char *name = sqlite3_db_filename(database.handle(), "main");
                const bool inFile = name && *name;
                m_pagesInPlace = inFile && launcherJournalSpillsCheaply(journal);
                if (journal != QLatin1String("wal"))
                    return;
                if (inFile)
                    m_logPath = sqlite3_filename_wal(name);
                const std::optional<SqlValue> pages = database.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint"));
                if (pages && pages->toInt64() > 0) {
                    database.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
                    m_autoCheckpoint = pages->toInt64();
                }
            });
        } catch (...) {
            logCaughtException(lcDatabase(), "SessionLauncher", QStringLiteral("the creation commits as usual"));
        }
    }

    ~LauncherCommitSettings()
    {
        if (!m_cacheSize && !m_tempStore && !m_autoCheckpoint && !m_foreignKeysOff)
            return;
        try {
            m_db.inDatabaseKeepingStatements([&](Database &database) {
                if (m_cacheSize)
                    database.execute(QStringLiteral("PRAGMA cache_size = %1").arg(*m_cacheSize));
                if (m_tempStore)
                    database.execute(QStringLiteral("PRAGMA temp_store = %1").arg(*m_tempStore));
                if (m_autoCheckpoint)
                    database.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(*m_autoCheckpoint));
                if (m_foreignKeysOff) {
                    database.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
                    // A no-op inside a transaction, which the connection must never be in here.
                    if (database.fetchScalar(QStringLiteral("PRAGMA foreign_keys"))->toInt64() == 0)
                        qCWarning(lcDatabase) << "[SessionLauncher] foreign keys stay unchecked on this connection";
                }
            });
        } catch (...) {
            logCaughtException(lcDatabase(), "SessionLauncher", QStringLiteral("cannot give the connection's settings back"));
        }
    }

    LauncherCommitSettings(const LauncherCommitSettings &) = delete;
    LauncherCommitSettings &operator=(const LauncherCommitSettings &) = delete;

    /// Whether the commit leaves its pages in the write-ahead log.
    bool leavesLog() const { return m_autoCheckpoint.has_value(); }
    /// The write-ahead log's path; empty without one (or for a database in memory).
    const std::string &logPath() const { return m_logPath; }
    /// Whether pages written before the commit go to their places in the database file (its rollback journal in
    /// memory or none).
    bool writesPagesInPlace() const { return m_pagesInPlace; }

private:
    static constexpr qint64 kTempStoreMemory = 2;

    DatabaseQueue &m_db;
    std::optional<qint64> m_cacheSize;
    std::optional<qint64> m_tempStore;
    std::optional<qint64> m_autoCheckpoint;
    bool m_foreignKeysOff = false;
    bool m_pagesInPlace = false;
    std::string m_logPath;
};

/// Threads that list and stage a folder's files together (the calling one included), at most: the stat calls and the
/// records of a large folder take several times as long on one.
constexpr int kListingThreads = 4;
/// Entries each of them stats and stages at a time.
constexpr std::size_t kListingChunk = 128;
/// Staged files saved together: the references of a part are written while the listing threads stage the parts after
/// it. A multiple of the rows one insert statement takes, so that only the last part leaves a remainder.
constexpr std::size_t kSavePart = 1024;
/// What saving a file's reference takes, here (its card and the commit come after): the transaction starts once the
/// listing threads are expected to stage the rest before the inserts reach it, so that a slow folder (a network share)
/// holds the database for little longer than the inserts need, and a local one is not kept waiting.
constexpr double kLauncherInsertSecondsPerEntry = 4e-6;

QThreadPool &listingPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("space-listing"), QThread::NormalPriority,
                                                  kListingThreads - 1);
    return pool;
}

/// The threads a creation stages with, the calling one included: `kListingThreads`, or one per processor this process
/// may run on where it has fewer. The calling thread saves the references and then lays out and inserts the cards, the
/// longer part of a creation: a helper more than the processors left beside it would take turns with it on one,
/// and the inserts would wait for the stats of files they do not need yet.
int launcherListingThreads()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (::sched_getaffinity(0, sizeof processors, &processors) != 0)
        return kListingThreads;
    return std::clamp(CPU_COUNT(&processors), 1, kListingThreads);
}

/// Frees what a creation no longer needs on a listing thread when one is idle (its records hold many small blocks
/// each, which take a while to free), here otherwise.
template<typename Held>
void releaseAside(std::unique_ptr<Held> held)
{
    Held *raw = held.get();
    if (NamedPools::tryStart(listingPool(), [raw] { delete raw; }))
        (void)held.release(); // deleted there
}

/// Once the references are saved, their pages hardly change again in the creating transaction (the cards are other
/// tables): they are written out now rather than with the commit, while a thread has them written to disk. With a
/// write-ahead log they go to the log, which a listing thread writes back (`FileWriteback`). A page written so and
/// changed again (a free-list page, say) is written again in its place, and the commit then reads the log back from
/// there to sum it anew: right, only slower; hence once, here, and not part by part (a page of the inode index,
/// changed all along, would be written over and over). Frames of a transaction that never commits are ignored by every
/// reader, as those of a page cache spilled mid-transaction always were. With the rollback journal in memory (or none)
/// they go to their places in the database file, as a spilled page does: whoever syncs that file once it is filled (a
/// database built aside) may have them written back meanwhile, and a rollback puts the pages back from the journal.
/// The pages the connection still holds stay for the commit. A failed write fails the creation, which then rolls back.
void launcherWriteReferencesAhead(Database &database)
{
    // Busy: some pages stayed in the cache (another connection's lock); the commit writes them as before.
    if (const int rc = sqlite3_db_cacheflush(database.handle()); rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(database.handle())),
                            QStringLiteral("(writing the saved references to the log)"));
}

/// A folder's visible entries, read through one descriptor and put in name order before any of them is examined;
/// each is then examined relative to that descriptor (one `statx` without following a link, no walk of the folder's
/// path), as `find` does. An unreadable folder, or a path that is no folder, lists nothing.
class FolderListing
{
public:
    struct Entry
    {
        /// The entry's name as the folder holds it (ends with a NUL).
        const char *name = nullptr;
        /// The inode number the directory entry carries: on most file systems the one the stat finds.
        qint64 inodeHint = 0;
    };

    explicit FolderListing(const QString &folderPath)
        : m_folder(QDir(folderPath).absolutePath())
    {
        if (folderPath.isEmpty())
            return; // names no folder (QDir would take it for the working one)
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        m_dir = ::fdopendir(fd);
        if (!m_dir) {
            ::close(fd);
            return;
        }
        readEntries();
    }

    ~FolderListing()
    {
        if (m_dir)
            ::closedir(m_dir);
    }

    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    const QString &folder() const { return m_folder; }
    /// The entries that may be files, in name order (those whose names are not valid UTF-8 anywhere among them).
    const std::vector<Entry> &entries() const { return m_entries; }
    /// The absolute path of an entry, or nothing when its name is not valid UTF-8 (a path made of its lossy text
    /// would reach no file). Any thread may ask.
    QString pathOf(const Entry &entry) const
    {
        const std::size_t length = std::strlen(entry.name);
        if (std::all_of(entry.name, entry.name + length, [](char byte) { return (byte & 0x80) == 0; }))
            return m_prefix + QLatin1StringView(entry.name, qsizetype(length)); // ASCII: one allocation
        const std::optional<QString> text
            = FileNameDecoding::decode(QByteArray::fromRawData(entry.name, qsizetype(length)));
        return text ? m_prefix + *text : QString();
    }
    int descriptor() const { return m_dir ? ::dirfd(m_dir) : -1; }

private:
    void readEntries()
    {
        m_prefix = m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
        // The names are kept one after another in one buffer, each with its NUL.
        std::vector<std::pair<std::size_t, qint64>> listed; // where the name starts, the entry's inode
        bool beyondBasicPlane = false;
        while (const dirent *entry = ::readdir(m_dir)) {
            // Hidden entries get no card. The type the listing reports spares the stat of folders, links and special
            // files; a file's stat is needed for its identity anyway, and an unknown type is stat'ed.
            if (entry->d_name[0] == '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
                continue;
            const std::size_t length = std::strlen(entry->d_name);
            listed.emplace_back(m_names.size(), qint64(entry->d_ino));
            m_names.append(entry->d_name, length + 1);
            beyondBasicPlane = beyondBasicPlane || std::any_of(entry->d_name, entry->d_name + length, [](char byte) {
                return static_cast<unsigned char>(byte) >= 0xF0;
            });
        }
        m_entries.reserve(listed.size());
        for (const auto &[offset, inode] : listed)
            m_entries.push_back(Entry{m_names.data() + offset, inode});
        // The order QDir::Name gave: names compared case-sensitively by UTF-16 code units. Their UTF-8 bytes compare
        // alike (in code point order) unless a name holds a character past U+FFFF, which UTF-16 puts before U+E000 to
        // U+FFFF: only then are the names compared as text, which takes several times as long.
        if (beyondBasicPlane)
            sortByText();
        else
            sortByBytes();
    }

    void sortByText()
    {
        std::vector<std::pair<QString, Entry>> named;
        named.reserve(m_entries.size());
        for (const Entry &entry : m_entries) {
            // Names that are not valid UTF-8 go last, in any order: they get no card.
            const std::optional<QString> text = FileNameDecoding::decode(QByteArray(entry.name));
            named.emplace_back(text.value_or(QString()), entry);
        }
        const auto undecodable = std::stable_partition(named.begin(), named.end(),
                                                       [](const auto &item) { return !item.first.isEmpty(); });
        std::sort(named.begin(), undecodable, [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i < named.size(); ++i)
            m_entries[i] = named[i].second;
    }

    void sortByBytes()
    {
        // The first sixteen bytes of each name as two numbers (a shorter name ends in zeros, which no name holds), the
        // rest compared only where those are equal: most comparisons never reach the names.
        struct Key
        {
            quint64 high;
            quint64 low;
            Entry entry;
        };
        std::vector<Key> keys;
        keys.reserve(m_entries.size());
        for (const Entry &entry : m_entries) {
            unsigned char head[16] = {};
            std::memcpy(head, entry.name, std::min<std::size_t>(std::strlen(entry.name), sizeof head));
            quint64 high = 0;
            quint64 low = 0;
            for (int i = 0; i < 8; ++i) {
                high = (high << 8) | head[i];
                low = (low << 8) | head[8 + i];
            }
            keys.push_back(Key{high, low, entry});
        }
        std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
            if (a.high != b.high)
                return a.high < b.high;
            if (a.low != b.low)
                return a.low < b.low;
            if ((a.low & 0xff) == 0)
                return false; // the same name, ended within its first sixteen bytes
            return std::strcmp(a.entry.name + 16, b.entry.name + 16) < 0;
        });
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_entries[i] = keys[i].entry;
    }

    QString m_folder;
    /// The folder's path with a slash at its end.
    QString m_prefix;
    DIR *m_dir = nullptr;
    std::string m_names;
    std::vector<Entry> m_entries;
};

/// The volume UUIDs of the devices the listing threads met, looked up once per device whichever thread meets it
/// first.
class LauncherVolumeCache
{
public:
    explicit LauncherVolumeCache(const FileRefStore &store) : m_store(store) {}

    std::optional<QString> uuid(qint64 device, const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        const auto known = m_uuids.constFind(device);
        if (known != m_uuids.cend())
            return *known;
        std::optional<QString> found = m_store.volumeUUIDForPath(path);
        m_uuids.insert(device, found);
        return found;
    }

private:
    const FileRefStore &m_store;
    std::mutex m_mutex;
    QHash<qint64, std::optional<QString>> m_uuids;
};

/// A folder's files staged on the listing threads and handed over in name order: the references of the first files
/// are saved while the threads stat and stage the rest.
class FolderStaging
{
public:
    FolderStaging(const FolderListing &listing, const FileRefStore &store)
        : m_listing(listing), m_store(store), m_volumes(store),
          m_staged((listing.entries().size() + kListingChunk - 1) / kListingChunk), m_threads(launcherListingThreads())
    {
        m_pipeline.emplace(listingPool(), listing.entries().size(), kListingChunk, m_threads,
                           [this](std::size_t begin, std::size_t end) { stage(begin, end); });
    }

    /// Stages on this thread too until the listing threads are expected to stage the rest before the inserts need
    /// it (at once for a local folder; near the end for a slow one). Without a helper (one processor) the inserts
    /// stage each part as they reach it.
    void runAheadOfInserts()
    {
        if (m_threads < 2)
            return;
        const auto started = std::chrono::steady_clock::now();
        const std::size_t total = m_listing.entries().size();
        while (m_pipeline->produceNext()) {
            const std::size_t produced = m_pipeline->itemsProduced();
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (produced == 0 || elapsed <= 0)
                continue;
            // What was staged so far, this thread's share included; the rest is the helpers' alone.
            const double helperSecondsPerEntry = elapsed / double(produced) * m_threads / (m_threads - 1);
            const double remainingSeconds = double(total - std::min(produced, total)) * helperSecondsPerEntry;
            if (remainingSeconds <= double(total) * kLauncherInsertSecondsPerEntry)
                return;
        }
    }

    /// What the cards need of the saved references, in name order.
    struct SavedReferences
    {
        std::vector<QString> ids;
        /// The estimated heights of their cards.
        QList<double> heights;
    };

    /// Saves the references of the staged files in name order, as the space `sessionId`'s, inside the caller's write
    /// transaction. Throws the staging errors (FileStatError, BookmarkError) and the store's.
    SavedReferences saveReferences(Database &database, const QString &sessionId)
    {
        const std::vector<FolderListing::Entry> &entries = m_listing.entries();
        // Which files live references hold by inode is read once, from the numbers the directory entries carry (a
        // file whose stat finds another inode is looked up on its own); by path once per part, just before it is
        // saved, since the paths are made while staging.
        std::vector<qint64> inodes;
        inodes.reserve(entries.size());
        for (const FolderListing::Entry &entry : entries)
            inodes.push_back(entry.inodeHint);
        const QSet<qint64> liveInodes = m_store.liveIdentitiesAmong(database, {}, inodes).inodes;

        // Only the ids and heights are kept: the records of a part are let go once it is saved, and the next part
        // is made in the same memory.
        SavedReferences refs;
        refs.ids.reserve(entries.size());
        refs.heights.reserve(qsizetype(entries.size()));
        FileRefStore::SavedSoFar saved;
        saved.pathsDistinct = true; // one folder's names
        std::vector<FileRefRecord> part;
        std::vector<bool> otherInode;
        part.reserve(kSavePart);
        otherInode.reserve(kSavePart);
        const auto savePart = [&] {
            std::vector<QString> paths;
            paths.reserve(part.size());
            for (const FileRefRecord &record : part)
                paths.push_back(record.currentPath);
            FileRefStore::LiveIdentities live = m_store.liveIdentitiesAmong(database, paths, {});
            live.inodes = liveInodes;
            std::vector<bool> known(part.size());
            for (std::size_t i = 0; i < part.size(); ++i)
                known[i] = otherInode[i] || FileRefStore::knownTo(live, part[i]);
            m_store.reuseOrCreateRefsPart(part, known, saved, database);
            for (const FileRefRecord &ref : part) {
                refs.ids.push_back(ref.id);
                refs.heights.append(estimatedCardHeight(ref.aspectRatio));
            }
            part.clear();
            otherInode.clear();
        };
        for (std::size_t chunk = 0; chunk < m_pipeline->chunkCount(); ++chunk) {
            m_pipeline->waitFor(chunk);
            StagedChunk &staged = m_staged[chunk];
            m_undecodableCount += staged.undecodable;
            for (auto &[i, record] : staged.files) {
                // Ids in name order, made on this thread: ids made one after another sort one after another.
                record.id = newIdentifier();
                record.sessionId = sessionId;
                otherInode.push_back(record.inode && *record.inode != entries[i].inodeHint);
                part.push_back(std::move(record));
                if (part.size() == kSavePart)
                    savePart();
            }
            staged.files = {};
        }
        if (!part.empty())
            savePart();
        return refs;
    }

    /// Files passed over because their names are not valid UTF-8 (counted by `saveReferences`).
    int undecodableCount() const { return m_undecodableCount; }

private:
    /// Runs on the listing threads: each entry's stat relative to the folder's descriptor, then its record.
    void stage(std::size_t begin, std::size_t end)
    {
        const std::vector<FolderListing::Entry> &entries = m_listing.entries();
        const int dirFd = m_listing.descriptor();
        // Made here, on the thread that fills it: its memory is first touched off the inserting thread.
        StagedChunk &staged = m_staged[begin / kListingChunk];
        staged.files.reserve(end - begin);
        std::optional<std::pair<qint64, std::optional<QString>>> volume; // the device last met and its volume
        for (std::size_t i = begin; i < end; ++i) {
            const FolderListing::Entry &entry = entries[i];
            struct statx info {};
            if (::statx(dirFd, entry.name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                        STATX_BASIC_STATS | STATX_BTIME, &info)
                    != 0
                || !S_ISREG(info.stx_mode))
                continue; // folders, links, special files, and entries gone since the listing
            QString path = m_listing.pathOf(entry);
            if (path.isEmpty()) {
                ++staged.undecodable;
                continue;
            }
            FileStat stat = FileStat::fromStatx(info, path);
            // The files of a folder are nearly always on its device: the shared answers are asked once a chunk.
            if (!volume || volume->first != stat.deviceID)
                volume.emplace(stat.deviceID, m_volumes.uuid(stat.deviceID, path));
            staged.files.emplace_back(
                i, m_store.stageListedEntry(FileRefStore::ListedPath{std::move(path), std::move(stat), false},
                                            volume->second));
        }
    }

    const FolderListing &m_listing;
    const FileRefStore &m_store;
    LauncherVolumeCache m_volumes;
    /// What one chunk of entries gave: its files' records (with their entries' indexes), and how many files it
    /// passed over for their names.
    struct StagedChunk
    {
        std::vector<std::pair<std::size_t, FileRefRecord>> files;
        int undecodable = 0;
    };
    std::vector<StagedChunk> m_staged;
    /// The threads that stage, this one included (`launcherListingThreads`).
    const int m_threads;
    int m_undecodableCount = 0;
    /// Last, so that it stops (and its threads are done) before what they write goes.
    std::optional<ChunkPipeline> m_pipeline;
};

} // namespace

std::optional<QString> latestActiveSessionId(const std::shared_ptr<DatabaseQueue> &db)
{
    try {
        std::optional<SessionRecord> latest;
        for (const SessionRecord &session : SessionStore(db).listSessions()) {
            if (session.status != SessionRecord::Status::Active)
                continue;
            if (!latest || session.createdAt > latest->createdAt)
                latest = session;
        }
        return latest ? std::optional<QString>(latest->id) : std::nullopt;
    } catch (...) {
        logCaughtException(lcDatabase(), "SessionLauncher", QStringLiteral("no space to open: the list is not readable"));
        return std::nullopt;
    }
}

std::optional<QString> restoreWorkspaceId(const std::shared_ptr<DatabaseQueue> &db,
                                          const std::optional<QString> &lastOpenedId, bool restoreEnabled)
{
    if (!restoreEnabled)
        return std::nullopt;
    if (lastOpenedId) {
        try {
            if (SessionStore(db).session(*lastOpenedId).status != SessionRecord::Status::Archived)
                return lastOpenedId;
        } catch (...) {
            // A space that is gone (or cannot be read) falls back to the newest active one.
            logCaughtException(lcDatabase(), "SessionLauncher",
                               QStringLiteral("the space open last is not readable; the newest active one opens"));
        }
    }
    return latestActiveSessionId(db);
}

double estimatedCardHeight(std::optional<double> aspectRatio)
{
    if (!aspectRatio || !(*aspectRatio > 0))
        return 146;
    const double imageHeight = kAssumedCardWidth / *aspectRatio;
    if (imageHeight <= 90)
        return 120;
    return std::min(imageHeight, 320.0) + 30;
}

QString createSessionWithFiles(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                               const QDateTime &now)
{
    const FolderSession made = createSessionFromFolder(db, folderPath, now);
    if (made.logLeftToCopy)
        copyLogBack(db);
    return made.sessionId;
}

void copyLogBack(const std::shared_ptr<DatabaseQueue> &db)
{
    Q_ASSERT(db);
    try {
        const std::optional<DatabaseQueue::CheckpointFrames> frames = db->checkpointAside();
        if (frames && !frames->othersCheckpoint && frames->copied < frames->inLog)
            qCInfo(lcDatabase).noquote() << QStringLiteral("[SessionLauncher] %1 of %2 log pages copied back; a later "
                                                           "checkpoint copies the rest (a reader still used them)")
                                                .arg(frames->copied)
                                                .arg(frames->inLog);
    } catch (...) {
        logCaughtException(lcDatabase(), "SessionLauncher",
                           QStringLiteral("the log is copied back by a later checkpoint"));
    }
}

/// The folder as given, the store that stages its files (its saving goes through the creating transaction, so it
/// needs no queue of its own), the ordered entries and their staging, in the order they are made.
struct FolderReading::Parts
{
    /// Lists the folder on a listing thread when `aside` and a processor is there beside this thread for it (while
    /// the caller writes a new database's schema, say), here otherwise.
    Parts(const QString &path, bool aside) : folderPath(path), refStore(nullptr, std::nullopt)
    {
        if (aside && launcherListingThreads() > 1 && NamedPools::tryStart(listingPool(), [this] { listAside(); }))
            return;
        listing.emplace(folderPath);
        listed = true;
    }

    /// The listing thread may still use what it lists into.
    ~Parts() { waitUntilListed(); }

    Parts(const Parts &) = delete;
    Parts &operator=(const Parts &) = delete;

    /// Once the folder is listed: its staging, started by the first call. Throws what the listing threw.
    FolderStaging &staged()
    {
        waitUntilListed();
        if (listingFailure)
            std::rethrow_exception(listingFailure);
        if (!staging)
            staging.emplace(*listing, refStore);
        return *staging;
    }

    const QString folderPath;
    const FileRefStore refStore;
    std::optional<FolderListing> listing;
    /// After `listing` and `refStore`, so that its threads are done before what they read goes.
    std::optional<FolderStaging> staging;

private:
    void listAside()
    {
        std::exception_ptr failure;
        try {
            listing.emplace(folderPath);
        } catch (...) {
            logCaughtException(lcFileRefs(), "SessionLauncher", QStringLiteral("the creation reports it"));
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        listingFailure = failure;
        listed = true;
        changed.notify_all();
    }

    void waitUntilListed()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return listed; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false;
    std::exception_ptr listingFailure;
};

FolderReading::FolderReading(const QString &folderPath) : m_parts(std::make_unique<Parts>(folderPath, true)) {}

FolderReading::FolderReading(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

FolderReading::FolderReading(FolderReading &&) noexcept = default;

FolderReading::~FolderReading() = default;

FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                                      const QDateTime &now)
{
    // Listed here: the creation needs the entries at once.
    return createSessionFromFolder(db, FolderReading(std::make_unique<FolderReading::Parts>(folderPath, false)), now);
}

FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, FolderReading reading,
                                      const QDateTime &now)
{
    Q_ASSERT(db && reading.m_parts);
    FolderSession made;
    // The folder's entries are read and put in order before the transaction; their stats and records are made on the
    // listing threads while the references of the files before them are saved. A staging failure rolls the
    // transaction back: nothing is written.
    const QString &folderPath = reading.m_parts->folderPath;
    FolderStaging &staging = reading.m_parts->staged();
    const FolderListing &listing = *reading.m_parts->listing;
    staging.runAheadOfInserts();

    std::optional<LauncherCommitSettings> settings;
    settings.emplace(*db, std::min<qint64>(qint64(listing.entries().size()) * 3, kLargestBulkCacheKiB));
    std::unique_ptr<FileWriteback> writeback;
    const QString sessionId = db->write([&](Database &database) {
        SessionRecord session;
        session.id = newIdentifier();
        session.name = lastPathComponent(folderPath);
        session.sourcePaths = QStringList{folderPath};
        session.status = SessionRecord::Status::Active;
        session.createdAt = now;
        session.insert(database);

        AuditLogRecord created;
        created.sessionId = session.id;
        created.event = QStringLiteral("session_created");
        created.ts = now;
        created.insert(database);

        const FolderStaging::SavedReferences refs = staging.saveReferences(database, session.id);
        made.cardCount = qint64(refs.ids.size());
        if (!settings->logPath().empty())
            writeback = FileWriteback::ofPath(listingPool(), settings->logPath());
        if (!settings->logPath().empty() || settings->writesPagesInPlace())
            launcherWriteReferencesAhead(database);
        const QList<double> &heights = refs.heights;
        const QList<QPointF> positions =
            CanvasLayout::masonryLayout(heights, CanvasLayout::looseImportColumns(heights)).positions;

        std::vector<CardRecord> cards = SessionStore::cardsStackedAboveTop(database, session.id, refs.ids, positions,
                                                                           QPointF(kOriginX, kOriginY));
        CardRecord::insertAll(database, cards);
        releaseAside(std::make_unique<std::vector<CardRecord>>(std::move(cards)));
        return session.id;
    });
    writeback.reset();
    made.undecodableNames = staging.undecodableCount();
    FileNameDecoding::logSkipped("SessionLauncher", listing.folder(), made.undecodableNames);
    made.logLeftToCopy = settings->leavesLog();
    settings.reset();
    UsageTelemetry::record(UsageEvent::spaceCreated());
    made.sessionId = sessionId;
    return made;
}

} // namespace zelvo::SessionLauncher
