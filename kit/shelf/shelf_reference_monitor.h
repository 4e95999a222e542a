#pragma once

#include "kit/fileref/fs_events_watcher.h"
#include "kit/fileref/watch_scope.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QThread;

namespace zelvo {

class Clock;
class DatabaseQueue;

/// Keeps the file references of the shelf in step with the disk while the shelf panel shows them. It watches each
/// folder that holds a shelf file (one inotify watch per folder, nothing below it), ignores batches made only of
/// this process's own changes (the own-operation record), polls once a second the files whose folders cannot be
/// watched, refreshes the references through the drift reconciler and then calls `onRefresh`. A file that a batch
/// shows gone from its path and that its bookmark cannot find is first looked for by identity nearby
/// (`ShelfMovedFileSearch`): the watch sees a file leave for an unwatched folder but not where it went.
///
/// The monitor's work runs one step at a time on a thread of its own; `refresh()` and `stop()` only queue a step
/// and return. Work queued by a stream or a poll that has since been replaced or stopped carries the generation it
/// was set up with and does nothing when it runs.
class ShelfReferenceMonitor final
{
public:
    using RefreshCallback = std::function<void()>;

    /// Settings beyond the database; the defaults are those of the running application.
    struct Options
    {
        /// Drives the polling of unwatched files; empty means `Clock::system()`.
        std::shared_ptr<Clock> clock;
        /// How often unwatched files are refreshed.
        std::chrono::milliseconds pollInterval{std::chrono::seconds(1)};
        /// Settings of the event streams (own-operation record, recent moves). Streams are never recursive.
        FSEventsWatcher::Options stream;
        /// Plans the folders to watch from the files' paths; empty means `WatchScope::computeFolderWatchPaths`.
        std::function<WatchScope::WatchPlan(const QStringList &refPaths)> planWatch;
        /// The trees in which a file that left its watched folder for an unwatched one is looked for by identity;
        /// empty means `ShelfMovedFileSearch::rootsFor` with the home folder.
        std::function<QStringList(const QString &oldPath)> movedFileSearchRoots;
    };

    /// What the monitor is doing, read for tests and the benchmark.
    struct State
    {
        /// The folders the current stream covers (the last planned ones).
        QStringList watchPaths;
        /// The references no watched folder covers, sorted.
        QStringList unwatchedRefIds;
        quint64 streamGeneration = 0;
        /// An event stream is running.
        bool hasStream = false;
        /// Unwatched files are being polled.
        bool polling = false;
        bool stopped = false;
        /// Event streams made so far.
        int streamsCreated = 0;

        friend bool operator==(const State &, const State &) = default;
    };

    /// Starts the monitor's thread; nothing is watched or polled before the first `refresh()`. `onRefresh` is called
    /// on the monitor's thread after every reconciliation pass that reached its end.
    ShelfReferenceMonitor(std::shared_ptr<DatabaseQueue> db, RefreshCallback onRefresh);
    ShelfReferenceMonitor(std::shared_ptr<DatabaseQueue> db, RefreshCallback onRefresh, Options options);
    /// Cancels the polling, ends the event stream and waits for the step that runs. Must not be called from
    /// `onRefresh`.
    ~ShelfReferenceMonitor();
    ShelfReferenceMonitor(const ShelfReferenceMonitor &) = delete;
    ShelfReferenceMonitor &operator=(const ShelfReferenceMonitor &) = delete;

    /// Queues a full pass over the shelf: re-plan the watched folders, reconcile every shelf reference, report.
    /// Failures are logged, never thrown. The future finishes when the pass has run (canceled when the monitor went
    /// first).
    QFuture<void> refresh();
    /// Queues the end of watching and polling for good; later refreshes and queued steps do nothing. The future
    /// finishes when the monitor has stopped.
    QFuture<void> stop();

    /// Blocks until every step queued before the call has run (tests and the benchmark). Not from `onRefresh`.
    void waitForQueuedSteps();
    /// The monitor's state after the steps run so far. Thread-safe.
    State state() const;

    /// Hands a batch to the monitor as the event stream of `generation` would (a seam for tests of the batch rules).
    void deliverEventsForTesting(quint64 generation, const std::vector<FSEventsWatcher::Event> &batch);

private:
    class Impl;

    /// Queues `step` for the monitor; the future finishes once it ran.
    QFuture<void> queue(std::function<void(Impl &)> step);

    std::shared_ptr<Impl> m_impl;
    QThread *m_thread = nullptr;
    /// Lives on `m_thread`; every step is queued to it.
    QObject *m_context = nullptr;
};

} // namespace zelvo
