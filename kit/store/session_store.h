#pragma once

#include "kit/ai_providers/canonical_language.h"
#include "kit/database/file_type.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;
struct AppDockPinnedApplication;
struct AuditLogRecord;
struct GroupRecord;
struct SessionRecord;

/// The persistence interface of spaces and their canvases. Its only state is the database queue; every operation
/// names its space by identifier and runs in its own read or write transaction, so that it commits as a whole or
/// changes nothing. Any number of stores may share one queue.
class SessionStore final
{
public:
    class StoreError;

    /// What deleting a space takes with it: its cards on files that are not trashed, and how many of those show a
    /// file that another space shows too.
    struct DeletionImpact
    {
        qint64 cardCount = 0;
        qint64 sharedRefCount = 0;

        friend bool operator==(const DeletionImpact &, const DeletionImpact &) = default;
    };

    /// The side of the target space on which a moved space lands in the space list.
    enum class ListPlacement { Before, After };

    explicit SessionStore(std::shared_ptr<DatabaseQueue> db);

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }

    // Spaces ------------------------------------------------------------------------------------------------------

    SessionRecord session(const QString &sessionId) const;
    /// Every space in list order: spaces without a list position first (newest first, then by identifier), then the
    /// others by ascending position.
    std::vector<SessionRecord> listSessions() const;
    /// Creates an active space with an audit event "session_created"; records the usage signal once committed.
    SessionRecord createSession(const QString &name, const QStringList &sourcePaths, const QDateTime &now);
    /// Archives the space (also when it is archived already) and then, in a second transaction, logs "archived".
    void archive(const QString &sessionId, const QDateTime &now);
    /// Makes an archived space active again and logs "reactivated"; any other space is left as it is.
    void reactivate(const QString &sessionId, const QDateTime &now);
    void beginApplying(const QString &sessionId);
    void endApplying(const QString &sessionId);
    DeletionImpact deletionImpact(const QString &sessionId) const;
    /// Deletes an archived space. File references that other spaces still use move to one of them first; those the
    /// shelf holds lose their space instead of their row.
    void deleteSession(const QString &sessionId);
    /// Moves a space before or after another one in the list. False, with nothing written, when the move is refused
    /// (same space, unknown space, or an archived space moved among the others or the reverse).
    bool moveSession(const QString &sessionId, const QString &targetSessionId, ListPlacement placement);

    void setName(const QString &sessionId, const QString &name);
    /// An empty text is stored as NULL.
    void setDescription(const QString &sessionId, const std::optional<QString> &description);
    void setColor(const QString &sessionId, const std::optional<QString> &color);
    void setBaseDir(const QString &sessionId, const std::optional<QString> &baseDir);
    /// Stores the viewport JSON exactly as given.
    void setCanvasViewport(const QString &sessionId, const std::optional<QString> &viewportJSON);

    /// Replaces the source folders. Every new path must be an existing folder unless it is one of the current sources;
    /// duplicates (by real path) are dropped, and the filters of kept sources carry over.
    void setSourcePaths(const QString &sessionId, const QStringList &paths);
    void addSourcePath(const QString &sessionId, const QString &path);
    void removeSourcePath(const QString &sessionId, const QString &path);
    /// Sets the file types taken from one source folder; all seven types remove the filter.
    void setSourceFileTypes(const QString &sessionId, const QString &path, const QSet<FileType> &types);

    /// The stored anchor; an unknown stored text reads as Chinese.
    std::optional<CanonicalLanguage> languageAnchor() const;
    /// The stored anchor; an unknown stored text throws `unknownLanguageAnchor`.
    std::optional<CanonicalLanguage> languageAnchorStrict() const;
    /// The stored anchor, or `ui` stored as the anchor when there is none yet.
    CanonicalLanguage resolveLanguageAnchor(CanonicalLanguage ui);

    void logEvent(const QString &sessionId, const std::optional<QString> &planId, const QString &event,
                  const std::optional<QString> &detail, const QDateTime &now);
    /// The space's audit events in the order they were written; empty for an unknown space.
    std::vector<AuditLogRecord> auditEvents(const QString &sessionId) const;

    // Pinned applications and ignore lists ----------------------------------------------------------------------

    /// Pins an application to the space's dock, or refreshes the pin with the same bundle identifier in its place.
    void pinApplication(const AppDockPinnedApplication &application, const QString &sessionId);
    void unpinApplication(const QString &bundleIdentifier, const QString &sessionId);

    // The ignore lists keep the normalized paths exactly as given and do not look the space up.
    void ignoreNewFile(const QString &sessionId, const QString &normalizedPath, const QDateTime &now);
    void ignoreNewFiles(const QString &sessionId, const QStringList &normalizedPaths, const QDateTime &now);
    QSet<QString> ignoredNewFilePaths(const QString &sessionId) const;
    void removeIgnoredNewFiles(const QString &sessionId, const QStringList &normalizedPaths);
    /// Ignores a folder and absorbs the ignored files below it; answers those files, which are no longer listed.
    QStringList ignoreDirectory(const QString &sessionId, const QString &normalizedPath, const QDateTime &now);
    QSet<QString> ignoredDirectories(const QString &sessionId) const;
    void removeIgnoredDirectory(const QString &sessionId, const QString &normalizedPath);
    void removeIgnoredDirectories(const QString &sessionId, const QStringList &normalizedPaths);
    /// Undoes an ignore action in one transaction: un-ignores files and folders, then ignores `restoreFilePaths` again
    /// with the time `now`.
    void revertIgnoreBatch(const QString &sessionId, const QStringList &removeFilePaths,
                           const QStringList &removeDirectories, const QStringList &restoreFilePaths,
                           const QDateTime &now);

    // Rules run inside the callers' transactions ----------------------------------------------------------------

    /// Whether a group may switch between cards and thumbnails: plain groups at the top level or inside a plain
    /// group, never blocks, calendar rows or groups inside blocks.
    static bool supportsDisplayStyle(const GroupRecord &group, const std::optional<GroupRecord> &parent);
    /// Inside an open write transaction: the stored anchor, or `ui` stored as the anchor when there is none.
    static CanonicalLanguage resolveLanguageAnchor(Database &db, CanonicalLanguage ui);

private:
    /// The space row; throws `sessionNotFound` when there is none.
    static SessionRecord fetchSession(Database &db, const QString &sessionId);
    /// Appends an audit event inside the caller's write transaction; the database assigns its number.
    static void insertAuditEvent(Database &db, const QString &sessionId, const std::optional<QString> &planId,
                                 const QString &event, const std::optional<QString> &detail, const QDateTime &ts);

    std::shared_ptr<DatabaseQueue> m_db;
};

} // namespace zelvo
