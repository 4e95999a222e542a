#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace zelvo {

class Clock;

/// A short-lived record of the file operations this application performs itself. inotify cannot tell our own
/// changes from anybody else's, so whoever creates, writes, moves, removes or retouches a file records it here, just
/// before the operation; the folder watcher marks matching events as own for as long as the record lives.
/// Thread-safe: any thread may record and query.
class OwnFileOperations final
{
public:
    enum class Kind {
        /// A new file or folder written at the path (a copy, a new document).
        Create,
        /// The content of an existing file rewritten.
        Write,
        /// The path is the source of a move or rename.
        MoveSource,
        /// The path is the target of a move or rename (across volumes: a copy then a removal).
        MoveTarget,
        /// The item at the path deleted.
        Remove,
        /// Permissions, owner, times or extended attributes changed.
        Attributes,
    };

    /// How long a record matches events; long enough for the watcher's latency and a busy reader thread.
    static constexpr std::chrono::milliseconds defaultLifetime{5000};

    /// `clock` measures expiry; empty means `Clock::system()`.
    explicit OwnFileOperations(std::shared_ptr<Clock> clock = {},
                               std::chrono::milliseconds lifetime = defaultLifetime);
    ~OwnFileOperations();
    OwnFileOperations(const OwnFileOperations &) = delete;
    OwnFileOperations &operator=(const OwnFileOperations &) = delete;

    /// The application's own record, fed by everything that changes files and read by every watcher.
    static const std::shared_ptr<OwnFileOperations> &shared();
    /// A record for a process that runs no folder watcher (a command-line tool): it keeps nothing, so recording
    /// costs nothing, and no event is ever its own.
    static std::shared_ptr<OwnFileOperations> unread();

    /// Records one operation on `path`.
    void record(Kind kind, const QString &path);
    /// Records a move or rename: `from` as the source, `to` as the target.
    void recordMove(const QString &from, const QString &to);

    /// True when an unexpired record of `path` explains every change bit of the event flags (see
    /// `FSEventsWatcher::Flag`). Events reporting lost events are never own.
    bool isOwnEvent(const QString &path, quint32 flags) const;

    /// Drops every record.
    void clear();

private:
    struct Entry
    {
        Kind kind;
        qint64 expiresAt;
    };

    void add(Kind kind, const QString &path, qint64 expiresAt);
    /// `withResolvedFolder` of the path, with each folder's real path kept for a second: a plan records thousands
    /// of files in a few folders.
    QString physicalPathOf(const QString &literal, qint64 now) const;
    void purgeExpiredLocked(qint64 now) const;
    bool coveredLocked(const QString &key, quint32 changes, qint64 now) const;

    std::shared_ptr<Clock> m_clock;
    qint64 m_lifetime;
    bool m_keeps = true;
    mutable std::mutex m_mutex;
    mutable QHash<QString, std::vector<Entry>> m_entries;
    mutable qint64 m_nextPurge = 0;
    mutable std::atomic<int> m_size{0};

    struct ResolvedFolder
    {
        QString physical;
        qint64 until;
    };
    mutable std::mutex m_foldersMutex;
    mutable QHash<QString, ResolvedFolder> m_resolvedFolders;
};

} // namespace zelvo
