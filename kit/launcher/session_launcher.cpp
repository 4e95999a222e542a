#include "kit/launcher/session_launcher.h"

#include "kit/base/ids.h"
#include "kit/base/log.h"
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

/// The connection's "PRAGMA cache_size" (negative: KiB; positive: pages), or nothing (logged) when it cannot be read.
std::optional<qint64> cacheSize(const std::shared_ptr<DatabaseQueue> &db)
{
    try {
        const std::optional<SqlValue> size
            = db->read([](Database &database) { return database.fetchScalar(QStringLiteral("PRAGMA cache_size")); });
        return size ? std::optional<qint64>(size->toInt64()) : std::nullopt;
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "[SessionLauncher] cannot read the page cache size:" << error.what();
        return std::nullopt;
    }
}

/// Sets the connection's "PRAGMA cache_size"; false (logged) when the pragma fails, which only costs speed.
bool setCacheSize(const std::shared_ptr<DatabaseQueue> &db, qint64 size)
{
    try {
        db->read([&](Database &database) {
            database.execute(QStringLiteral("PRAGMA cache_size = %1").arg(size));
        });
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote() << "[SessionLauncher] cannot set the page cache size:" << error.what();
        return false;
    }
}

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
    std::vector<FileRefStore::ListedPath> files;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // The type the listing reports spares nothing: the stat below is needed for the file's identity anyway.
        struct statx info {};
        if (::statx(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                    STATX_BASIC_STATS | STATX_BTIME, &info)
                != 0
            || !S_ISREG(info.stx_mode))
            continue;
        const std::optional<QString> name = FileNameDecoding::decode(QByteArray(entry->d_name));
        if (!name) {
            ++*undecodable;
            continue;
        }
        const QString path = prefix + *name;
        files.push_back({path, FileStat::fromStatx(info, path), false});
    }
    FileNameDecoding::logSkipped("SessionLauncher", folder, *undecodable);
    // The order QDir::Name gave: names compared case-sensitively by UTF-16 code units (one prefix for all).
    std::sort(files.begin(), files.end(),
              [](const FileRefStore::ListedPath &a, const FileRefStore::ListedPath &b) { return a.path < b.path; });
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
    return createSessionFromFolder(db, folderPath, now).sessionId;
}

FolderSession createSessionFromFolder(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                                      const QDateTime &now)
{
    FolderSession made;
    // Disk work first, outside the transaction: a staging failure writes nothing.
    const FileRefStore refStore(db, std::nullopt);
    std::vector<FileRefRecord> staged = refStore.stageListed(visibleFiles(folderPath, &made.undecodableNames),
                                                             FileRefStore::ImportScope::FilesOnly);

    // The transaction holds every page it writes until its commit (two rows and their indexes per file). With less
    // room than that SQLite spills pages to the log mid-transaction and reads them back, and creation slows down more
    // than linearly; the room is given for this transaction only.
    const qint64 roomKiB = std::min<qint64>(qint64(staged.size()) * 3, kLargestBulkCacheKiB);
    // The size as it was (negative counts KiB, positive pages of at least 4 KiB) is given back afterwards.
    const std::optional<qint64> cacheBefore = cacheSize(db);
    const qint64 kibBefore = cacheBefore ? (*cacheBefore < 0 ? -*cacheBefore : *cacheBefore * 4) : 0;
    const bool widened = cacheBefore && roomKiB > kibBefore && setCacheSize(db, -roomKiB);
    const auto narrow = qScopeGuard([&] {
        if (widened)
            setCacheSize(db, *cacheBefore);
    });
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
        const std::vector<FileRefRecord> refs = refStore.reuseOrCreateRefs(staged, database);

        QList<double> heights;
        heights.reserve(qsizetype(refs.size()));
        for (const FileRefRecord &ref : refs)
            heights.append(estimatedCardHeight(ref.aspectRatio));
        const QList<QPointF> positions =
            CanvasLayout::masonryLayout(heights, CanvasLayout::looseImportColumns(heights)).positions;

        // The top of the stack is read once; each card then lies above the one saved before it.
        const qint64 firstZ = SessionStore::zOrdersAboveTop(database, session.id, qint64(refs.size()));
        for (size_t i = 0; i < refs.size(); ++i) {
            CardRecord card;
            card.id = newIdentifier();
            card.sessionId = session.id;
            card.fileRefId = refs[i].id;
            card.x = kOriginX + positions.at(qsizetype(i)).x();
            card.y = kOriginY + positions.at(qsizetype(i)).y();
            card.zOrder = firstZ + qint64(i);
            card.insert(database);
        }
        return session.id;
    });
    UsageTelemetry::record(UsageEvent::spaceCreated());
    made.sessionId = sessionId;
    return made;
}

} // namespace zelvo::SessionLauncher
