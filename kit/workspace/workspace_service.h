#pragma once

#include "kit/database/file_type.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class Clock;
class DatabaseQueue;

/// The spaces of the data folder as a whole: creating a space over a folder, its name, description, colour and base
/// folder, archiving and reactivating it, its place in the list, its removal, and its source folders and ignore
/// lists. The application, kitctl and the commands take this one path to the store. Every operation writes at once
/// and throws the store's and database's errors; what the open space then shows is its caller's concern.
class WorkspaceService final
{
public:
    using ListPlacement = SessionStore::ListPlacement;

    WorkspaceService(std::shared_ptr<DatabaseQueue> db, std::shared_ptr<Clock> clock);

    /// The space's record; throws when there is none.
    SessionRecord space(const QString &sessionId) const;
    /// Every space, in list order.
    std::vector<SessionRecord> spaces() const;
    /// The archived spaces, in list order.
    std::vector<SessionRecord> archivedSpaces() const;
    /// How many cards the space shows on its canvas.
    qint64 visibleCardCount(const QString &sessionId) const;

    /// Makes an active space over the folder with a card per visible top-level file; answers its id once committed
    /// (the copy of the commit from the write-ahead log into the database file follows on a utility worker). Reads
    /// the disk: call it off the GUI thread.
    QString create(const QString &folderPath) const;
    /// `create` with the time stamp given, for a worker that took it on the GUI thread.
    static QString create(const std::shared_ptr<DatabaseQueue> &db, const QString &folderPath, const QDateTime &at);

    void archive(const QString &sessionId) const;
    /// Makes an archived space active again; the folder watch of an open space is its coordinator's part.
    void reactivate(const QString &sessionId) const;

    /// Stores the name without surrounding white space; false (nothing written) when nothing else is left.
    bool rename(const QString &sessionId, const QString &name) const;
    void setDescription(const QString &sessionId, const std::optional<QString> &description) const;
    void setColor(const QString &sessionId, const std::optional<QString> &color) const;
    void setBaseDir(const QString &sessionId, const std::optional<QString> &baseDir) const;

    void addSourcePath(const QString &sessionId, const QString &path) const;
    void removeSourcePath(const QString &sessionId, const QString &path) const;
    void setSourceFileTypes(const QString &sessionId, const QString &path, const QSet<FileType> &types) const;
    /// Sorted.
    QStringList ignoredDirectories(const QString &sessionId) const;
    QStringList ignoredNewFiles(const QString &sessionId) const;
    void removeIgnoredDirectory(const QString &sessionId, const QString &normalizedPath) const;
    void removeIgnoredNewFile(const QString &sessionId, const QString &normalizedPath) const;

    /// Whether the order changed.
    bool move(const QString &sessionId, const QString &targetId, ListPlacement placement) const;
    /// Removes the space's records (its files stay on disk).
    void remove(const QString &sessionId) const;
    SessionStore::DeletionImpact deletionImpact(const QString &sessionId) const;
    /// Whether the space has an applied plan that can be undone.
    bool hasUndoableApply(const QString &sessionId) const;

private:
    std::shared_ptr<DatabaseQueue> m_db;
    std::shared_ptr<Clock> m_clock;
};

} // namespace zelvo
