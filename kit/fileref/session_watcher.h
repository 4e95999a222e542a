#pragma once

#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/fs_events_watcher.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace zelvo {

class DatabaseQueue;

/// Keeps one open space in step with the disk: listens to the file-system events below the space's watch paths,
/// refreshes the references whose files were touched (through `FileRefStore`), finds files that newly appeared in
/// the space's source folders and reports what it saw through one callback, at most once per batch of events. Its
/// only writes are the store's refreshes; everything else is left to the caller.
///
/// Batches are handled one at a time on a thread of the watcher's own. When events were lost (a kernel queue
/// overflow, or folders the watch limit left unwatched) the source folders are scanned again for new files.
class SessionWatcher final
{
public:
    /// A reference was refreshed and its outcome is not `unchanged`.
    struct RefChanged
    {
        QString refId;
        FileRefStore::RefreshOutcome outcome;
        friend bool operator==(const RefChanged &, const RefChanged &) = default;
    };
    /// Files that appeared in the source folders and are neither known, ignored nor filtered out; paths as the
    /// events reported them, in event order.
    struct NewFilesDetected
    {
        QStringList paths;
        friend bool operator==(const NewFilesDetected &, const NewFilesDetected &) = default;
    };
    /// A followed file was touched but its refresh found nothing to record: facts taken from it may be out of date.
    struct FileFactsInvalidated
    {
        friend bool operator==(const FileFactsInvalidated &, const FileFactsInvalidated &) = default;
    };
    /// Entries that were removed or moved away and are no longer at their paths (as the events reported them):
    /// whatever was offered as new at such a file, or below such a folder, is there no more. Renamed entries are
    /// reported as new at their new paths in the same way as created ones.
    struct EntriesGone
    {
        QStringList files;
        QStringList folders;
        friend bool operator==(const EntriesGone &, const EntriesGone &) = default;
    };
    using Change = std::variant<RefChanged, NewFilesDetected, FileFactsInvalidated, EntriesGone>;

    using RefsProvider = std::function<std::vector<FileRefRecord>()>;
    using PathSetProvider = std::function<QSet<QString>()>;
    using ChangeHandler = std::function<void(const std::vector<Change> &changes)>;

    /// Paths of `sourcePaths` and `watchPaths` are tilde-expanded and normalised. Starts nothing. The providers and
    /// `onChange` are called on the watcher's thread; they must be safe to call from there.
    SessionWatcher(std::shared_ptr<DatabaseQueue> db, QString sessionId, const QStringList &sourcePaths,
                   const QStringList &watchPaths, RefsProvider refsProvider, PathSetProvider ignoredProvider,
                   PathSetProvider ignoredDirsProvider, ChangeHandler onChange);
    /// The same with settings for the event stream (own-event record, watch limit seams).
    SessionWatcher(std::shared_ptr<DatabaseQueue> db, QString sessionId, const QStringList &sourcePaths,
                   const QStringList &watchPaths, RefsProvider refsProvider, PathSetProvider ignoredProvider,
                   PathSetProvider ignoredDirsProvider, ChangeHandler onChange, FSEventsWatcher::Options streamOptions);
    /// Does what `stop()` does.
    ~SessionWatcher();
    SessionWatcher(const SessionWatcher &) = delete;
    SessionWatcher &operator=(const SessionWatcher &) = delete;

    /// Starts watching (nothing when running already, when there is nothing to watch, or once the program's
    /// `SessionWatcherShutdown` has stopped the watchers). Installs the watches before it returns, which takes a
    /// moment on large trees: call it off the GUI thread.
    void start();
    /// Stops watching; a batch being handled finishes first and batches not handled yet are dropped. Must not be
    /// called from `onChange` or a provider.
    void stop();
    bool isRunning() const;

    const QString &sessionId() const { return m_sessionId; }
    const QStringList &watchPaths() const { return m_watchPaths; }
    const QStringList &sourceWatchPaths() const { return m_sourceWatchPaths; }

    /// Hands raw inotify records to the running event stream as if the kernel had delivered them (a test seam).
    void injectRawEvents(const QByteArray &records);

    /// The path-normalisation rule (see `normalizePath`).
    static QString normalize(const QString &path);
    /// True when `path` lies below one of `dirs` (see `isUnderAnyDirectory`).
    static bool isUnderAnyDirectory(const QString &path, const QSet<QString> &dirs);

private:
    friend class SessionWatcherShutdown;
    struct Stream;

    /// Stops the threads and waits for them; a stop under way elsewhere is waited for too.
    void halt();

    void consume(const std::shared_ptr<Stream> &stream);
    void process(const std::vector<FSEventsWatcher::Event> &batch);
    bool isUnderAnySourcePath(const QString &normalizedPath) const;

    QString m_sessionId;
    std::shared_ptr<DatabaseQueue> m_db;
    FileRefStore m_refStore;
    QStringList m_watchPaths;
    QStringList m_sourceWatchPaths;
    RefsProvider m_refsProvider;
    PathSetProvider m_ignoredProvider;
    PathSetProvider m_ignoredDirsProvider;
    ChangeHandler m_onChange;
    FSEventsWatcher::Options m_streamOptions;

    /// Held while a batch is processed and while the watcher starts or stops, so the two never interleave.
    mutable std::mutex m_actorMutex;
    /// The watch paths that were real folders (no symbolic links) when watching started.
    QSet<QString> m_realFolderWatchPaths;
    std::unique_ptr<FSEventsWatcher> m_watcher;
    std::shared_ptr<Stream> m_stream;
    std::thread m_consumer;
    /// Held for a whole stop, joins included, so that a second stop returns only once the threads have ended.
    std::mutex m_stopMutex;
};

} // namespace zelvo
