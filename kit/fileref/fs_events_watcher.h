#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace zelvo {

class Clock;
class OwnFileOperations;
class RecentFileMoves;

/// Watches directory trees (each recursively, unless `Options::recursive` is off) through inotify and hands every batch of file-system events to one
/// handler, on a reader thread of its own. It knows nothing of spaces or references; consumers interpret the events.
///
/// Each directory below a root gets its own watch. A folder that appears gets a watch at once, its entries found at
/// that moment are reported as created, and a must-scan event follows, since entries may have come and gone before
/// the watch existed. A kernel queue overflow becomes a must-scan event of every root. When the per-user watch limit
/// is reached the folders that could not be watched are logged and reported as must-scan events periodically.
/// A folder moved into a watched tree, or renamed inside one, is watched and reported like a created one. A root that is deleted or moved
/// away is reported (`rootChanged`) and watched again, its contents reported, once a folder is back at its path; a
/// symbolic link put in the place of a root that was a real folder does not count as its return.
/// Entries whose names are not valid UTF-8 cannot be carried as paths: they are counted and logged, never dropped
/// without a word.
class FSEventsWatcher final
{
public:
    /// One file-system event.
    struct Event
    {
        /// The path as the watcher built it from the watched root (not normalised).
        QString path;
        quint32 flags = 0;
        /// Seconds since 1970 when the batch was handed out; the same for every event of one batch.
        double timestamp = 0;

        friend bool operator==(const Event &, const Event &) = default;
    };

    /// Event flag bits (the names `describeFlags` prints).
    struct Flag
    {
        static constexpr quint32 mustScanSubDirs = 0x1;
        /// Events were lost (queue overflow, or folders left unwatched by the watch limit); always with
        /// mustScanSubDirs. Not named by `describeFlags`.
        static constexpr quint32 kernelDropped = 0x4;
        /// A watched root went away (with removed or renamed) or came back and is watched again (with created).
        static constexpr quint32 rootChanged = 0x20;
        static constexpr quint32 created = 0x100;
        static constexpr quint32 removed = 0x200;
        static constexpr quint32 inodeMeta = 0x400;
        static constexpr quint32 renamed = 0x800;
        static constexpr quint32 modified = 0x1000;
        static constexpr quint32 chown = 0x4000;
        static constexpr quint32 xattr = 0x8000;
        static constexpr quint32 isFile = 0x10000;
        static constexpr quint32 isDir = 0x20000;
        static constexpr quint32 isSymlink = 0x40000;
        static constexpr quint32 ownEvent = 0x80000;
        static constexpr quint32 isHardlink = 0x100000;
        static constexpr quint32 cloned = 0x400000;
        /// The bits that say what happened to an item (as opposed to what kind of item it is).
        static constexpr quint32 changeMask = created | removed | inodeMeta | renamed | modified | chown | xattr | cloned;
    };

    using Handler = std::function<void(const std::vector<Event> &batch)>;

    /// Settings beyond the stream's own; the defaults are those of the running application.
    struct Options
    {
        /// The record consulted when own events are marked; empty means `OwnFileOperations::shared()`.
        std::shared_ptr<OwnFileOperations> ownOperations;
        /// Where renames seen inside the watched trees are recorded; empty means `RecentFileMoves::shared()`.
        std::shared_ptr<RecentFileMoves> recentMoves;
        /// How often folders left unwatched by the watch limit are reported for a rescan.
        std::chrono::milliseconds unwatchedRescanInterval{std::chrono::seconds(30)};
        /// Acts as if the per-user watch limit were reached after this many watches (negative: no such limit).
        int watchLimitForTesting = -1;
        /// Reads the time for batching, rescans and event timestamps; empty means `Clock::system()`.
        std::shared_ptr<Clock> clock;
        /// How often a lost root's path is looked at for the folder's return.
        std::chrono::milliseconds lostRootPollInterval{std::chrono::seconds(1)};
        /// Off: only the roots themselves are watched, one watch each; what happens to their entries is reported
        /// (a folder among them as an item), nothing below them. Watchers of single files' folders use it.
        bool recursive = true;
    };

    /// Creates the stream over `paths` (not started). `latency` is the coalescing window in seconds: the first
    /// event after a quiet period is handed out at once, later ones within the window are gathered into one batch.
    /// With `markSelf`, events caused by this process (as recorded in `OwnFileOperations`) carry `ownEvent`.
    FSEventsWatcher(QStringList paths, double latency, bool markSelf, Handler handler);
    FSEventsWatcher(QStringList paths, double latency, bool markSelf, Handler handler, Options options);
    /// Does what `stop()` does.
    ~FSEventsWatcher();
    FSEventsWatcher(const FSEventsWatcher &) = delete;
    FSEventsWatcher &operator=(const FSEventsWatcher &) = delete;

    /// Installs the watches (before returning, so nothing that happens afterwards is missed) and starts the reader
    /// thread. Does nothing when the stream could not be created, is running, or was stopped.
    void start();
    /// Stops and releases the stream; a batch being handled has finished when this returns, and no batch follows.
    /// Must not be called from the handler. Safe to call any number of times.
    void stop();

    /// True while the stream exists (created and not stopped).
    bool hasStream() const;

    /// Entries seen so far whose names are not valid UTF-8 (logged with their folder, not reported).
    int undecodableNameCount() const;

    /// Decodes raw inotify records (struct inotify_event, names included) on the reader thread as if the kernel had
    /// delivered them. A seam for tests of overflow handling; ignored unless running.
    void injectRawEvents(const QByteArray &records);

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

/// The short names of the flag bits set in `flags`, joined by "|", or "none(<decimal>)" when no named bit is set.
QString describeFlags(quint32 flags);

} // namespace zelvo
