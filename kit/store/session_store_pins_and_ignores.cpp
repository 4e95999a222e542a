/*
 * Keeps a session's pinned applications and its ignored files and folders current in the database.
 * Pins live inside the session record, so a change reads the record, edits its list and writes
 * back that one column. Ignores are rows in two tables, found by session and path, with the path
 * compared as exact text, so callers must pass the same normalized form each time. Ignoring a
 * folder removes the file entries below it and returns them, which is what a later revert needs to
 * bring them back.
 */
#include "kit/store/session_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/store_error.h"

namespace zelvo {

namespace {

// OR IGNORE skips a row that a uniqueness constraint refuses, so a path already held under such a
// constraint keeps its first ignored_at and raises no error.
const QString kIgnoreFileSql = QStringLiteral("INSERT OR IGNORE INTO ignored_new_files (session_id, normalized_path, ignored_at)\n"
                                              "VALUES (?, ?, ?)");
const QString kUnignoreFileSql =
    QStringLiteral("DELETE FROM ignored_new_files WHERE session_id = ? AND normalized_path = ?");
const QString kIgnoreDirectorySql =
    QStringLiteral("INSERT OR IGNORE INTO ignored_directories (session_id, normalized_path, ignored_at)\n"
                   "VALUES (?, ?, ?)");
const QString kUnignoreDirectorySql =
    QStringLiteral("DELETE FROM ignored_directories WHERE session_id = ? AND normalized_path = ?");
const QString kIgnoredFilesSql = QStringLiteral("SELECT normalized_path FROM ignored_new_files WHERE session_id = ?");
const QString kIgnoredDirectoriesSql =
    QStringLiteral("SELECT normalized_path FROM ignored_directories WHERE session_id = ?");

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

// Replaces or appends without reordering the other pins. With pins A, B, A, pinning A gives the
// new A, then B; pinning C on the same list gives A, B, A, C, because only duplicates of the given
// application are dropped.
void SessionStore::pinApplication(const AppDockPinnedApplication &application, const QString &sessionId)
{
    if (application.bundleIdentifier.isEmpty())
        return;
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        QList<AppDockPinnedApplication> pins;
        bool replaced = false;
        for (const AppDockPinnedApplication &pin : record.pinnedApplications) {
            if (pin.bundleIdentifier != application.bundleIdentifier) {
                pins.append(pin);
            } else if (!replaced) {
                // The first pin of the application takes the new values in its place; later duplicates go.
                pins.append(application);
                replaced = true;
            }
        }
        if (!replaced)
            pins.append(application);
        record.pinnedApplications = pins;
        record.update(db, {QStringLiteral("pinned_applications")});
    });
}

void SessionStore::unpinApplication(const QString &bundleIdentifier, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        SessionRecord record = fetchSession(db, sessionId);
        const qsizetype removed = record.pinnedApplications.removeIf(
            [&](const AppDockPinnedApplication &pin) { return pin.bundleIdentifier == bundleIdentifier; });
        // An identifier that is not pinned costs a read of the session but no update.
        if (removed > 0)
            record.update(db, {QStringLiteral("pinned_applications")});
    });
}

void SessionStore::ignoreNewFile(const QString &sessionId, const QString &normalizedPath, const QDateTime &now)
{
    m_db->write([&](Database &db) { db.execute(kIgnoreFileSql, {sessionId, normalizedPath, now}); });
}

void SessionStore::ignoreNewFiles(const QString &sessionId, const QStringList &normalizedPaths, const QDateTime &now)
{
    if (normalizedPaths.isEmpty())
        return;
    m_db->write([&](Database &db) {
        for (const QString &path : normalizedPaths)
            db.execute(kIgnoreFileSql, {sessionId, path, now});
    });
}

QSet<QString> SessionStore::ignoredNewFilePaths(const QString &sessionId) const
{
    return m_db->read([&](Database &db) { return toSet(db.fetchTexts(kIgnoredFilesSql, {sessionId})); });
}

void SessionStore::removeIgnoredNewFiles(const QString &sessionId, const QStringList &normalizedPaths)
{
    if (normalizedPaths.isEmpty())
        return;
    m_db->write([&](Database &db) {
        for (const QString &path : normalizedPaths)
            db.execute(kUnignoreFileSql, {sessionId, path});
    });
}

// Returns the file entries that the folder takes over. Ignoring "/a/b" makes the prefix "/a/b/",
// so an entry "/a/b/c.txt" is deleted and returned. A path that already ends in a slash is used as
// it is, since "/" would otherwise become "//".
QStringList SessionStore::ignoreDirectory(const QString &sessionId, const QString &normalizedPath,
                                          const QDateTime &now)
{
    // Only entries strictly below the folder are absorbed: "/a/b/" matches neither "/a/b" nor "/a/bc".
    const QString prefix = normalizedPath.endsWith(u'/') ? normalizedPath : normalizedPath + u'/';
    return m_db->write([&](Database &db) {
        db.execute(kIgnoreDirectorySql, {sessionId, normalizedPath, now});
        QStringList absorbed;
        // Matching with startsWith instead of SQL LIKE keeps "%" and "_" in folder names as plain
        // characters.
        for (const QString &path : db.fetchTexts(kIgnoredFilesSql, {sessionId})) {
            if (path.startsWith(prefix))
                absorbed.append(path);
        }
        for (const QString &path : absorbed)
            db.execute(kUnignoreFileSql, {sessionId, path});
        return absorbed;
    });
}

QSet<QString> SessionStore::ignoredDirectories(const QString &sessionId) const
{
    return m_db->read([&](Database &db) { return toSet(db.fetchTexts(kIgnoredDirectoriesSql, {sessionId})); });
}

// Drops the folder row alone. File entries that ignoreDirectory absorbed do not come back; that
// takes revertIgnoreBatch with the returned paths.
void SessionStore::removeIgnoredDirectory(const QString &sessionId, const QString &normalizedPath)
{
    m_db->write([&](Database &db) { db.execute(kUnignoreDirectorySql, {sessionId, normalizedPath}); });
}

void SessionStore::removeIgnoredDirectories(const QString &sessionId, const QStringList &normalizedPaths)
{
    if (normalizedPaths.isEmpty())
        return;
    m_db->write([&](Database &db) {
        for (const QString &path : normalizedPaths)
            db.execute(kUnignoreDirectorySql, {sessionId, path});
    });
}

// Undoes a batch of ignores in a single write call. Removals run before restores, so a file path
// given in both lists ends up ignored. Restored entries are new rows stamped with `now`; their
// earlier ignored_at is not recovered.
void SessionStore::revertIgnoreBatch(const QString &sessionId, const QStringList &removeFilePaths,
                                     const QStringList &removeDirectories, const QStringList &restoreFilePaths,
                                     const QDateTime &now)
{
    m_db->write([&](Database &db) {
        for (const QString &path : removeFilePaths)
            db.execute(kUnignoreFileSql, {sessionId, path});
        for (const QString &path : removeDirectories)
            db.execute(kUnignoreDirectorySql, {sessionId, path});
        for (const QString &path : restoreFilePaths)
            db.execute(kIgnoreFileSql, {sessionId, path, now});
    });
}

} // namespace zelvo
