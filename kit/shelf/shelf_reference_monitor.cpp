#include "kit/shelf/shelf_reference_monitor.h"

#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/path_normalization.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/recent_file_moves.h"
#include "kit/fileref/session_watcher.h"
#include "kit/shelf/shelf_moved_file_search.h"
#include "kit/shelf/shelf_store.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace zelvo {

Q_LOGGING_CATEGORY(lcShelfReferenceMonitor, "ai.zelvo.app.shelf-reference-monitor")

namespace {

constexpr const char *kShelfMonitorTag = "ShelfReferenceMonitor";
/// Lets the stream coalesce a burst of changes into one batch.
constexpr double kShelfMonitorLatency = 0.1;

QString shelfMonitorParentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

class ShelfReferenceMonitor::Impl final : public std::enable_shared_from_this<Impl>
{
public:
    Impl(std::shared_ptr<DatabaseQueue> db, RefreshCallback onRefresh, Options options)
        : m_db(std::move(db))
        , m_onRefresh(std::move(onRefresh))
        , m_options(std::move(options))
    {
        if (!m_options.clock)
            m_options.clock = Clock::system();
        if (!m_options.planWatch)
            m_options.planWatch = &WatchScope::computeFolderWatchPaths;
        if (!m_options.movedFileSearchRoots) {
            m_options.movedFileSearchRoots = [](const QString &oldPath) {
                return ShelfMovedFileSearch::rootsFor(oldPath, QDir::homePath());
            };
        }
        // Not recursive: each watched folder is the folder of a shelf file, not a tree.
        m_options.stream.recursive = false;
    }

    void setContext(QObject *context)
    {
        std::lock_guard lock(m_postMutex);
        m_context = context;
    }

    /// Queues `step` on the monitor's thread; nothing once the monitor is being released.
    void post(std::function<void()> step)
    {
        std::lock_guard lock(m_postMutex);
        if (m_context)
            QMetaObject::invokeMethod(m_context, std::move(step), Qt::QueuedConnection);
    }

    // Steps (monitor thread) ------------------------------------------------------------------------------------

    void refresh()
    {
        if (m_stopped)
            return;
        try {
            const std::vector<FileRefRecord> refs = readShelfRefs();
            replaceStream(refs);
            followFilesMovedOutOfSight(refs, false);
            reconcileAndPublish(refs, {});
            followFilesThatJustWentMissing(refs);
        } catch (...) {
            logCaughtException(lcShelfReferenceMonitor(), kShelfMonitorTag, QStringLiteral("refresh failed"));
        }
    }

    void stop()
    {
        m_stopped = true;
        ++m_streamGeneration;
        endStream();
        m_watchPaths.clear();
        m_unwatchedRefIds.clear();
        cancelFallback();
        publishState();
    }

    /// The monitor goes away: nothing may stay scheduled or running.
    void release()
    {
        m_stopped = true;
        ++m_streamGeneration;
        cancelFallback();
        endStream();
        publishState();
    }

    void handleBatch(quint64 generation, const std::vector<FSEventsWatcher::Event> &batch)
    {
        // Our own changes are marked by the stream; a batch of nothing else says nothing new.
        const bool foreign = std::any_of(batch.begin(), batch.end(), [](const FSEventsWatcher::Event &event) {
            return !(event.flags & FSEventsWatcher::Flag::ownEvent);
        });
        if (!foreign)
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        post([weak, generation] {
            if (const std::shared_ptr<Impl> self = weak.lock()) {
                if (generation == self->m_streamGeneration)
                    self->refresh();
            }
        });
    }

    ShelfReferenceMonitor::State state() const
    {
        std::lock_guard lock(m_stateMutex);
        return m_published;
    }

private:
    std::vector<FileRefRecord> readShelfRefs() const
    {
        std::vector<FileRefRecord> refs;
        for (ShelfStore::Entry &entry : ShelfStore(m_db).entries())
            refs.push_back(std::move(entry.fileRef));
        return refs;
    }

    /// Reconciles, re-plans the watch for what the shelf holds now (reconciling again when the folders changed,
    /// since a file may have moved into a folder that was not watched) and reports. Throws when the shelf cannot be
    /// read.
    void reconcileAndPublish(const std::vector<FileRefRecord> &refs, const FileRefDriftReconciler::Refresh &refresh)
    {
        reconcile(refs, refresh);
        const std::vector<FileRefRecord> current = readShelfRefs();
        if (replaceStream(current))
            reconcile(current, refresh);
        publishState();
        if (m_onRefresh)
            m_onRefresh();
    }

    /// A file that left its path for a folder no watch covers is found by identity and its move recorded, so that
    /// the reconciliation that follows relocates it instead of marking it missing. Files already missing are not
    /// looked for again.
    /// Answers how many files it found a way to (a recorded move, or a missing file's bookmark that resolves again).
    /// With `alsoMissing`, the given missing files are looked for too.
    int followFilesMovedOutOfSight(const std::vector<FileRefRecord> &refs, bool alsoMissing)
    {
        int recorded = 0;
        for (const FileRefRecord &ref : refs) {
            const bool lookedFor = FileRefRecord::isOnDisk(ref.status)
                || (alsoMissing && ref.status == FileRefRecord::Status::Missing);
            if (!lookedFor || ref.currentPath.isEmpty())
                continue;
            struct stat onDisk {};
            if (::lstat(QFile::encodeName(ref.currentPath).constData(), &onDisk) == 0)
                continue;
            const BookmarkRef bookmark = BookmarkRef::fromData(ref.bookmarkData);
            const std::optional<BookmarkRef::Contents> contents = bookmark.contents();
            if (!contents || contents->directory)
                continue;
            try {
                bookmark.resolve();
                // Renamed in its folder, or a move the watches saw: the reconciliation follows it (a missing file
                // only when asked for again).
                if (alsoMissing && ref.status == FileRefRecord::Status::Missing)
                    ++recorded;
                continue;
            } catch (const BookmarkError &) {
            }
            const std::optional<QString> found = ShelfMovedFileSearch::find(
                contents->deviceID, contents->inode, m_options.movedFileSearchRoots(ref.currentPath));
            if (!found)
                continue;
            RecentFileMoves::installForBookmarks();
            RecentFileMoves::shared()->record(ref.currentPath, *found);
            ++recorded;
        }
        return recorded;
    }

    /// A file that left its path after the search above looked at it, and before the reconciliation did, was marked
    /// missing by that reconciliation and would never be looked for again: it is looked for once, now that it is
    /// gone, and followed when found.
    void followFilesThatJustWentMissing(const std::vector<FileRefRecord> &before)
    {
        QSet<QString> wasOnDisk;
        for (const FileRefRecord &ref : before) {
            if (FileRefRecord::isOnDisk(ref.status))
                wasOnDisk.insert(ref.id);
        }
        std::vector<FileRefRecord> justMissing;
        for (FileRefRecord &ref : readShelfRefs()) {
            if (ref.status == FileRefRecord::Status::Missing && wasOnDisk.contains(ref.id))
                justMissing.push_back(std::move(ref));
        }
        if (!justMissing.empty() && followFilesMovedOutOfSight(justMissing, true) > 0)
            reconcileAndPublish(justMissing, {});
    }

    void reconcile(const std::vector<FileRefRecord> &refs, const FileRefDriftReconciler::Refresh &refresh)
    {
        const FileRefDriftReconciler::Result result = FileRefDriftReconciler::reconcile(m_db, refs, refresh);
        for (const FileRefDriftReconciler::Failure &failure : result.failures) {
            qCWarning(lcShelfReferenceMonitor).noquote()
                << QStringLiteral("[ShelfReferenceMonitor] reference refresh failed: %1").arg(failure.reason);
        }
    }

    /// Plans the folders for `refs` and replaces the stream when they changed; answers whether they did.
    bool replaceStream(const std::vector<FileRefRecord> &refs)
    {
        QStringList paths;
        paths.reserve(qsizetype(refs.size()));
        for (const FileRefRecord &ref : refs)
            paths.append(ref.currentPath);
        const QStringList roots = m_options.planWatch(paths).watchPaths;

        bool changed = false;
        if (roots != m_watchPaths) {
            ++m_streamGeneration;
            endStream();
            m_watchPaths = roots;
            if (!roots.isEmpty())
                startStream(roots);
            changed = true;
        }
        // Without a stream (none needed, or the system refused one) nothing is covered.
        updateFallback(refs, m_watcher ? m_watchPaths : QStringList());
        publishState();
        return changed;
    }

    void startStream(const QStringList &roots)
    {
        RecentFileMoves::installForBookmarks();
        std::weak_ptr<Impl> weak = weak_from_this();
        const quint64 generation = m_streamGeneration;
        auto watcher = std::make_unique<FSEventsWatcher>(
            roots, kShelfMonitorLatency, true,
            [weak, generation](const std::vector<FSEventsWatcher::Event> &batch) {
                if (const std::shared_ptr<Impl> self = weak.lock())
                    self->handleBatch(generation, batch);
            },
            m_options.stream);
        ++m_streamsCreated;
        if (!watcher->hasStream()) {
            // The files of these folders are polled instead; the next change of folders tries a stream again.
            qCWarning(lcShelfReferenceMonitor).noquote()
                << QStringLiteral("[ShelfReferenceMonitor] no event stream for %1; its files are polled")
                       .arg(roots.join(QStringLiteral(", ")));
            return;
        }
        watcher->start();
        m_watcher = std::move(watcher);
    }

    void endStream()
    {
        // stop() waits for a batch being handled; batches of this stream queued since carry an old generation.
        if (m_watcher)
            m_watcher->stop();
        m_watcher.reset();
    }

    /// Polls the references that no watched folder covers, as long as there are any.
    void updateFallback(const std::vector<FileRefRecord> &refs, const QStringList &roots)
    {
        const QSet<QString> rootSet(roots.begin(), roots.end());
        QSet<QString> unwatched;
        for (const FileRefRecord &ref : refs) {
            // Watches are not recursive: only a file directly inside a watched folder is covered.
            const QString folder = shelfMonitorParentFolder(SessionWatcher::normalize(ref.currentPath));
            if (!rootSet.contains(folder))
                unwatched.insert(ref.id);
        }
        m_unwatchedRefIds = unwatched;
        if (m_unwatchedRefIds.isEmpty())
            cancelFallback();
        else if (!m_polling)
            startFallback();
    }

    void startFallback()
    {
        m_polling = true;
        schedulePoll();
    }

    void schedulePoll()
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        const quint64 generation = m_pollGeneration;
        // The clock may call back on another thread (a test's manual clock): the poll itself runs here.
        m_pollTimer = m_options.clock->schedule(m_options.pollInterval, [weak, generation] {
            if (const std::shared_ptr<Impl> self = weak.lock()) {
                self->post([weak, generation] {
                    if (const std::shared_ptr<Impl> inner = weak.lock())
                        inner->poll(generation);
                });
            }
        });
    }

    void cancelFallback()
    {
        if (m_pollTimer)
            m_options.clock->cancel(*m_pollTimer);
        m_pollTimer.reset();
        if (m_polling)
            ++m_pollGeneration;
        m_polling = false;
    }

    void poll(quint64 generation)
    {
        if (generation != m_pollGeneration || !m_polling || m_stopped)
            return;
        m_pollTimer.reset();
        refreshUnwatchedReferences();
        // The pass may have ended the polling (every file covered) or failed before re-planning: poll on if needed.
        if (m_polling && generation == m_pollGeneration && !m_stopped && !m_pollTimer)
            schedulePoll();
    }

    void refreshUnwatchedReferences()
    {
        if (m_stopped)
            return;
        try {
            std::vector<FileRefRecord> unwatched;
            for (FileRefRecord &ref : readShelfRefs()) {
                if (m_unwatchedRefIds.contains(ref.id))
                    unwatched.push_back(std::move(ref));
            }
            const std::shared_ptr<DatabaseQueue> db = m_db;
            // No search by inode: polled files are refreshed every second.
            reconcileAndPublish(unwatched, [db](const FileRefRecord &ref) {
                return FileRefStore(db, ref.sessionId).refresh(ref.id, FileRefStore::IdentityLookup::Skip);
            });
        } catch (...) {
            logCaughtException(lcShelfReferenceMonitor(), kShelfMonitorTag, QStringLiteral("fallback refresh failed"));
        }
    }

    void publishState()
    {
        QStringList unwatched(m_unwatchedRefIds.cbegin(), m_unwatchedRefIds.cend());
        unwatched.sort();
        std::lock_guard lock(m_stateMutex);
        m_published.watchPaths = m_watchPaths;
        m_published.unwatchedRefIds = unwatched;
        m_published.streamGeneration = m_streamGeneration;
        m_published.hasStream = m_watcher != nullptr;
        m_published.polling = m_polling;
        m_published.stopped = m_stopped;
        m_published.streamsCreated = m_streamsCreated;
    }

    std::shared_ptr<DatabaseQueue> m_db;
    RefreshCallback m_onRefresh;
    Options m_options;

    std::mutex m_postMutex;
    QObject *m_context = nullptr;

    // Monitor-thread state.
    bool m_stopped = false;
    std::unique_ptr<FSEventsWatcher> m_watcher;
    QStringList m_watchPaths;
    quint64 m_streamGeneration = 0;
    QSet<QString> m_unwatchedRefIds;
    bool m_polling = false;
    quint64 m_pollGeneration = 0;
    std::optional<Clock::TimerId> m_pollTimer;
    int m_streamsCreated = 0;

    mutable std::mutex m_stateMutex;
    ShelfReferenceMonitor::State m_published;
};

ShelfReferenceMonitor::ShelfReferenceMonitor(std::shared_ptr<DatabaseQueue> db, RefreshCallback onRefresh)
    : ShelfReferenceMonitor(std::move(db), std::move(onRefresh), Options())
{
}

ShelfReferenceMonitor::ShelfReferenceMonitor(std::shared_ptr<DatabaseQueue> db, RefreshCallback onRefresh,
                                             Options options)
    : m_impl(std::make_shared<Impl>(std::move(db), std::move(onRefresh), std::move(options)))
    , m_thread(new QThread)
    , m_context(new QObject)
{
    Q_ASSERT(m_impl);
    m_thread->setObjectName(QStringLiteral("ShelfReferenceMonitor"));
    m_context->moveToThread(m_thread);
    m_impl->setContext(m_context);
    m_thread->start(QThread::LowPriority);
}

ShelfReferenceMonitor::~ShelfReferenceMonitor()
{
    Q_ASSERT(QThread::currentThread() != m_thread);
    const std::shared_ptr<Impl> impl = m_impl;
    QMetaObject::invokeMethod(m_context, [impl] { impl->release(); }, Qt::BlockingQueuedConnection);
    m_impl->setContext(nullptr);
    m_thread->quit();
    m_thread->wait();
    // Steps still queued go with their receiver; they hold the monitor only weakly.
    delete m_context;
    delete m_thread;
}

QFuture<void> ShelfReferenceMonitor::queue(std::function<void(Impl &)> step)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    std::weak_ptr<Impl> weak = m_impl;
    // A step dropped with the monitor leaves its promise unfinished: the promise's end cancels the future.
    m_impl->post([weak, promise, step = std::move(step)] {
        if (const std::shared_ptr<Impl> impl = weak.lock())
            step(*impl);
        promise->finish();
    });
    return future;
}

QFuture<void> ShelfReferenceMonitor::refresh()
{
    return queue([](Impl &impl) { impl.refresh(); });
}

QFuture<void> ShelfReferenceMonitor::stop()
{
    return queue([](Impl &impl) { impl.stop(); });
}

void ShelfReferenceMonitor::waitForQueuedSteps()
{
    Q_ASSERT(QThread::currentThread() != m_thread);
    QMetaObject::invokeMethod(m_context, [] {}, Qt::BlockingQueuedConnection);
}

ShelfReferenceMonitor::State ShelfReferenceMonitor::state() const
{
    return m_impl->state();
}

void ShelfReferenceMonitor::deliverEventsForTesting(quint64 generation,
                                                    const std::vector<FSEventsWatcher::Event> &batch)
{
    m_impl->handleBatch(generation, batch);
}

} // namespace zelvo
