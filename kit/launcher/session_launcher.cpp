#include "kit/launcher/session_launcher.h"

#include "kit/base/caught_exception.h"
#include "kit/base/chunked_work.h"
#include "kit/base/ids.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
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
#include <QFileInfo>
#include <QScopeGuard>
#include <QThreadPool>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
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
///   SQLite spills pages to the log mid-transaction and reads them back, and creation slows down more than linearly;
/// - statement journals stay in memory: a many-row insert inside a larger transaction keeps a copy of each page it
///   changes, to undo itself alone should a row fail; SQLite writes those copies to a temporary file past 64 KiB,
///   which for a large folder is more bytes than the rows themselves;
/// - with a write-ahead log, the commit leaves its pages in the log (synced there, as every commit is) instead of
///   copying them into the database file at once, with a second sync, before the call returns: `copyLogBack` does
///   that afterwards, off the path the caller waits on. Until then readers find the pages in the log, and any later
///   checkpoint (the next commit's automatic one included) copies them.
/// None of them touches the schema: they are changed with the connection's prepared statements kept, so a creation
/// after another runs the inserts the first one prepared (a 256-row insert is a long statement to prepare).
class LauncherCommitSettings
{
public:
    /// `roomKiB`: the page cache the transaction needs; a larger one is kept.
    LauncherCommitSettings(DatabaseQueue &db, qint64 roomKiB) : m_db(db)
    {
        try {
            m_db.inDatabaseKeepingStatements([&](Database &database) {
                // Negative counts KiB, positive pages of at least 4 KiB.
                const std::optional<SqlValue> cache = database.fetchScalar(QStringLiteral("PRAGMA cache_size"));
                const qint64 kibBefore = cache ? (cache->toInt64() < 0 ? -cache->toInt64() : cache->toInt64() * 4) : 0;
                if (cache && roomKiB > kibBefore) {
                    database.execute(QStringLiteral("PRAGMA cache_size = %1").arg(-roomKiB));
                    m_cacheSize = cache->toInt64();
                }
                const std::optional<SqlValue> tempStore = database.fetchScalar(QStringLiteral("PRAGMA temp_store"));
                if (tempStore && tempStore->toInt64() != kTempStoreMemory) {
                    database.execute(QStringLiteral("PRAGMA temp_store = %1").arg(kTempStoreMemory));
                    m_tempStore = tempStore->toInt64();
                }
                const std::optional<SqlValue> mode = database.fetchScalar(QStringLiteral("PRAGMA journal_mode"));
                if (!mode || mode->toText().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                    return;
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
        if (!m_cacheSize && !m_tempStore && !m_autoCheckpoint)
            return;
        try {
            m_db.inDatabaseKeepingStatements([&](Database &database) {
                if (m_cacheSize)
                    database.execute(QStringLiteral("PRAGMA cache_size = %1").arg(*m_cacheSize));
                if (m_tempStore)
                    database.execute(QStringLiteral("PRAGMA temp_store = %1").arg(*m_tempStore));
                if (m_autoCheckpoint)
                    database.fetchScalar(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(*m_autoCheckpoint));
            });
        } catch (...) {
            logCaughtException(lcDatabase(), "SessionLauncher", QStringLiteral("cannot give the connection's settings back"));
        }
    }

    LauncherCommitSettings(const LauncherCommitSettings &) = delete;
    LauncherCommitSettings &operator=(const LauncherCommitSettings &) = delete;

    /// Whether the commit leaves its pages in the write-ahead log.
    bool leavesLog() const { return m_autoCheckpoint.has_value(); }

private:
    static constexpr qint64 kTempStoreMemory = 2;

    DatabaseQueue &m_db;
    std::optional<qint64> m_cacheSize;
    std::optional<qint64> m_tempStore;
    std::optional<qint64> m_autoCheckpoint;
};

/// Threads that list and stage a folder's files together (the calling one included): the stat calls and the
/// records of a large folder take several times as long on one.
constexpr int kListingThreads = 4;
/// Files each of them takes at a time.
constexpr std::size_t kListingChunk = 256;

QThreadPool &listingPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("space-listing"), QThread::NormalPriority,
                                                  kListingThreads - 1);
    return pool;
}

/// The names of a folder's entries that are not hidden, in the order the listing gives them; nothing when the
/// folder cannot be read.
std::vector<QByteArray> visibleNames(DIR *dir)
{
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    return names;
}

/// One listed entry: its file (nothing for folders, links, special files and entries gone before their stat), or
/// a name that is no valid UTF-8.
struct ListingResult
{
    std::optional<FileRefStore::ListedPath> file;
    bool undecodable = false;
};

/// The folder's visible top-level files in name order, each with the one `statx` taken while listing it (not
/// following a link): folders, symbolic links and other special entries are left out, and an unreadable folder (or a
/// path that is no folder) lists nothing, as does an entry gone before its stat. Entries whose names are not valid
/// UTF-8 are counted into `undecodable` and logged: a path made of their lossy text would reach no file. Throws
/// `FileStatError` for a modification time out of range, as staging by path does.
std::vector<FileRefStore::ListedPath> visibleFiles(const QString &folderPath, int *undecodable)
{
    if (!QFileInfo(folderPath).isDir())
        return {};
    const QString folder = QDir(folderPath).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const std::vector<QByteArray> names = visibleNames(dir);
    std::vector<ListingResult> results(names.size());
    const int dirFd = ::dirfd(dir);
    ChunkedWork::run(listingPool(), names.size(), kListingChunk, kListingThreads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The type the listing reports spares nothing: the stat below is needed for the file's identity anyway.
            struct statx info {};
            if (::statx(dirFd, names[i].constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                        STATX_BASIC_STATS | STATX_BTIME, &info)
                    != 0
                || !S_ISREG(info.stx_mode))
                continue;
            const std::optional<QString> name = FileNameDecoding::decode(names[i]);
            if (!name) {
                results[i].undecodable = true;
                continue;
            }
            QString path = prefix + *name;
            FileStat stat = FileStat::fromStatx(info, path);
            results[i].file = FileRefStore::ListedPath{std::move(path), std::move(stat), false};
        }
    });
    // The order QDir::Name gave: names compared case-sensitively by UTF-16 code units. The paths share the folder's
    // prefix, so comparing what follows it gives the same order; the entries are sorted by reference, then moved once.
    const qsizetype prefixLength = prefix.size();
    std::vector<std::pair<QStringView, std::size_t>> order;
    order.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].undecodable)
            ++*undecodable;
        else if (results[i].file)
            order.emplace_back(QStringView(results[i].file->path).sliced(prefixLength), i);
    }
    FileNameDecoding::logSkipped("SessionLauncher", folder, *undecodable);
    std::sort(order.begin(), order.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<FileRefStore::ListedPath> files;
    files.reserve(order.size());
    for (const auto &[name, index] : order)
        files.push_back(std::move(*results[index].file));
    return files;
}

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
    } catch (const std::exception &) {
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
        } catch (const std::exception &) {
            // A space that is gone (or cannot be read) falls back to the newest active one.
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

FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                                      const QDateTime &now)
{
    FolderSession made;
    // Disk work first, outside the transaction: a staging failure writes nothing.
    const FileRefStore refStore(db, std::nullopt);
    std::vector<FileRefRecord> staged = refStore.stageListed(visibleFiles(folderPath, &made.undecodableNames),
                                                             FileRefStore::ImportScope::FilesOnly, &listingPool(),
                                                             kListingThreads);

    std::optional<LauncherCommitSettings> settings;
    settings.emplace(*db, std::min<qint64>(qint64(staged.size()) * 3, kLargestBulkCacheKiB));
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

        for (FileRefRecord &record : staged)
            record.sessionId = session.id;
        const std::vector<FileRefRecord> refs = refStore.reuseOrCreateRefs(std::move(staged), database);

        QList<double> heights;
        heights.reserve(qsizetype(refs.size()));
        for (const FileRefRecord &ref : refs)
            heights.append(estimatedCardHeight(ref.aspectRatio));
        const QList<QPointF> positions =
            CanvasLayout::masonryLayout(heights, CanvasLayout::looseImportColumns(heights)).positions;

        // The top of the stack is read once; each card then lies above the one saved before it.
        const qint64 firstZ = SessionStore::zOrdersAboveTop(database, session.id, qint64(refs.size()));
        std::vector<CardRecord> cards(refs.size());
        for (size_t i = 0; i < refs.size(); ++i) {
            CardRecord &card = cards[i];
            card.id = newIdentifier();
            card.sessionId = session.id;
            card.fileRefId = refs[i].id;
            card.x = kOriginX + positions.at(qsizetype(i)).x();
            card.y = kOriginY + positions.at(qsizetype(i)).y();
            card.zOrder = firstZ + qint64(i);
        }
        CardRecord::insertAll(database, cards);
        return session.id;
    });
    made.logLeftToCopy = settings->leavesLog();
    settings.reset();
    UsageTelemetry::record(UsageEvent::spaceCreated());
    made.sessionId = sessionId;
    return made;
}

} // namespace zelvo::SessionLauncher
