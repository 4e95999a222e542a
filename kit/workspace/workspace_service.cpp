/*
 * Carries operations on spaces through to the store. The service holds only the database queue and
 * the clock: each call builds a short-lived `SessionStore` or engine over the shared queue, so
 * nothing read is kept between calls and there is no cache to refresh after a write. The methods
 * are const because they leave those two pointers alone, not because they leave the database
 * alone. The clock supplies the time stamps for creating, archiving and reactivating.
 */
#include "kit/workspace/workspace_service.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/launcher/session_launcher.h"

#include <QThreadPool>

#include <algorithm>

namespace zelvo {

namespace {

// A `QSet` has no dependable order, so the paths are sorted to give callers a repeatable list.
// `QString` compares by code unit, so case counts: "B.txt" comes before "a.txt".
QStringList sortedPaths(const QSet<QString> &paths)
{
    QStringList sorted(paths.cbegin(), paths.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

WorkspaceService::WorkspaceService(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<Clock> clock)
    : m_db(std::move(db))
    , m_clock(std::move(clock))
{
    // The members are checked, not the parameters, which have been moved from and are null by now.
    Q_ASSERT(m_db);
    Q_ASSERT(m_clock);
}

SessionRecord WorkspaceService::space(const QString &sessionId) const
{
    return SessionStore(m_db).session(sessionId);
}

std::vector<SessionRecord> WorkspaceService::spaces() const
{
    return SessionStore(m_db).listSessions();
}

std::vector<SessionRecord> WorkspaceService::archivedSpaces() const
{
    // Reads all spaces and drops the others; `erase_if` keeps the remaining records in their
    // relative order, so list order survives.
    std::vector<SessionRecord> archived = spaces();
    std::erase_if(archived, [](const SessionRecord &record) {
        return record.status != SessionRecord::Status::Archived;
    });
    return archived;
}

qint64 WorkspaceService::visibleCardCount(const QString &sessionId) const
{
    return SessionStore(m_db).visibleCardCount(sessionId);
}

QString WorkspaceService::create(const QString &folderPath) const
{
    // The time is read here, on the calling thread, before the folder is looked at.
    return create(m_db, folderPath, m_clock->now());
}

QString WorkspaceService::create(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath,
                                 const QDateTime &at)
{
    // If this throws, no worker is started and the error reaches the caller.
    const SessionLauncher::FolderSession made = SessionLauncher::createSessionFromFolder(db, folderPath, at);
    if (made.logLeftToCopy) {
        // The space is there once committed; copying the log into the database file (with its sync) is left to a
        // worker, so that the space opens meanwhile. Its own connection takes no turn of the queue.
        NamedPools::start(NamedPools::utility(), [db] { SessionLauncher::copyLogBack(db); });
    }
    return made.sessionId;
}

void WorkspaceService::archive(const QString &sessionId) const
{
    SessionStore(m_db).archive(sessionId, m_clock->now());
}

void WorkspaceService::reactivate(const QString &sessionId) const
{
    SessionStore(m_db).reactivate(sessionId, m_clock->now());
}

bool WorkspaceService::rename(const QString &sessionId, const QString &name) const
{
    // Only the ends are trimmed: "  My plans " is stored as "My plans", and a name of blanks alone
    // returns false before the store is touched.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    SessionStore(m_db).setName(sessionId, trimmed);
    return true;
}

// Unlike `rename`, the text is handed on untrimmed, and an empty optional is passed through as it
// is.
void WorkspaceService::setDescription(const QString &sessionId, const std::optional<QString> &description) const
{
    SessionStore(m_db).setDescription(sessionId, description);
}

void WorkspaceService::setColor(const QString &sessionId, const std::optional<QString> &color) const
{
    SessionStore(m_db).setColor(sessionId, color);
}

void WorkspaceService::setBaseDir(const QString &sessionId, const std::optional<QString> &baseDir) const
{
    SessionStore(m_db).setBaseDir(sessionId, baseDir);
}

void WorkspaceService::addSourcePath(const QString &sessionId, const QString &path) const
{
    SessionStore(m_db).addSourcePath(sessionId, path);
}

void WorkspaceService::removeSourcePath(const QString &sessionId, const QString &path) const
{
    SessionStore(m_db).removeSourcePath(sessionId, path);
}

void WorkspaceService::setSourceFileTypes(const QString &sessionId, const QString &path,
                                          const QSet<FileType> &types) const
{
    SessionStore(m_db).setSourceFileTypes(sessionId, path, types);
}

QStringList WorkspaceService::ignoredDirectories(const QString &sessionId) const
{
    return sortedPaths(SessionStore(m_db).ignoredDirectories(sessionId));
}

QStringList WorkspaceService::ignoredNewFiles(const QString &sessionId) const
{
    return sortedPaths(SessionStore(m_db).ignoredNewFilePaths(sessionId));
}

// The path is handed on as given: nothing here normalises it, so the caller must pass the
// normalised form.
void WorkspaceService::removeIgnoredDirectory(const QString &sessionId, const QString &normalizedPath) const
{
    SessionStore(m_db).removeIgnoredDirectory(sessionId, normalizedPath);
}

void WorkspaceService::removeIgnoredNewFile(const QString &sessionId, const QString &normalizedPath) const
{
    SessionStore(m_db).removeIgnoredNewFiles(sessionId, {normalizedPath});
}

bool WorkspaceService::move(const QString &sessionId, const QString &targetId, ListPlacement placement) const
{
    return SessionStore(m_db).moveSession(sessionId, targetId, placement);
}

// Consults neither `deletionImpact` nor `hasUndoableApply`; a caller that wants to warn the user
// has to ask them before this call.
void WorkspaceService::remove(const QString &sessionId) const
{
    SessionStore(m_db).deleteSession(sessionId);
}

SessionStore::DeletionImpact WorkspaceService::deletionImpact(const QString &sessionId) const
{
    return SessionStore(m_db).deletionImpact(sessionId);
}

bool WorkspaceService::hasUndoableApply(const QString &sessionId) const
{
    // The engine is built only to read its undo stack and is dropped at once; the file operations
    // are there because its constructor takes them, and no undo is started here.
    return !ApplyEngine(m_db, std::make_shared<SafeFileOperations>()).undoableApplyStack(sessionId).empty();
}

} // namespace zelvo
