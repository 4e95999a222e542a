#include "kit/fileref/fs_events_watcher.h"

#include "kit/base/clock.h"
#include "kit/fileref/file_name_decoding.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/fileref/recent_file_moves.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <mutex>
#include <thread>

namespace zelvo {

Q_LOGGING_CATEGORY(lcFileWatcher, "ai.zelvo.app.file-watcher")

namespace {

using Flag = FSEventsWatcher::Flag;

constexpr quint32 kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB
                               | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr quint32 kTypeMask = Flag::isFile | Flag::isDir | Flag::isSymlink;

QString joinPath(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

QString cleanRoot(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    return clean.isEmpty() ? path : clean;
}

QString readMaxUserWatches()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().trimmed());
}

} // namespace

class FSEventsWatcher::Impl
{
public:
    enum class State { Created, Running, Stopped };

    Impl(QStringList paths, double latency, bool markSelf, Handler handler, Options options)
        : m_latencyMs(std::max<qint64>(0, qint64(latency * 1000.0 + 0.5))),
          m_markSelf(markSelf),
          m_handler(std::move(handler)),
          m_options(std::move(options))
    {
        QSet<QString> seen;
        for (const QString &path : paths) {
            const QString root = cleanRoot(path);
            if (!root.isEmpty() && !seen.contains(root)) {
                seen.insert(root);
                m_roots.append(root);
            }
        }
        if (m_markSelf && !m_options.ownOperations)
            m_options.ownOperations = OwnFileOperations::shared();
        if (!m_options.recentMoves)
            m_options.recentMoves = RecentFileMoves::shared();
        if (!m_options.clock)
            m_options.clock = Clock::system();
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_fd < 0 || m_wakeFd < 0) {
            qCCritical(lcFileWatcher).noquote()
                << QStringLiteral("[FSEventsWatcher] cannot create the event stream for %1: %2")
                       .arg(m_roots.join(QStringLiteral(", ")), QString::fromLocal8Bit(std::strerror(errno)));
            closeDescriptors();
            m_state = State::Stopped;
        }
    }

    ~Impl()
    {
        if (m_thread.joinable())
            m_thread.detach();
        closeDescriptors();
    }

    static void start(const std::shared_ptr<Impl> &self)
    {
        std::lock_guard lock(self->m_stateMutex);
        if (self->m_state != State::Created)
            return;
        // Watches go in before start() returns, so a change made right after it is seen.
        for (const QString &root : std::as_const(self->m_roots)) {
            self->walk(root, nullptr);
            self->noteRealFolderRoot(root);
            if (!self->m_pathWd.contains(root) && !self->m_unwatched.contains(root)) {
                // Not there (yet): watched from the moment a folder appears at the path.
                qCWarning(lcFileWatcher).noquote()
                    << QStringLiteral("[FSEventsWatcher] %1 cannot be watched now; it is watched once a folder is there")
                           .arg(root);
                self->loseRoot(root);
            }
        }
        self->m_state = State::Running;
        self->m_thread = std::thread([self] { self->run(); });
    }

    void stop()
    {
        std::unique_lock lock(m_stateMutex);
        if (m_state == State::Stopped)
            return;
        const bool wasRunning = m_state == State::Running;
        m_state = State::Stopped;
        m_stopping.store(true);
        lock.unlock();
        if (wasRunning) {
            const quint64 one = 1;
            [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
            if (std::this_thread::get_id() == m_thread.get_id()) {
                // Called from the handler: the reader ends when the handler returns; it holds this object.
                m_thread.detach();
                return;
            }
            if (m_thread.joinable())
                m_thread.join();
        }
        closeDescriptors();
    }

    bool hasStream()
    {
        std::lock_guard lock(m_stateMutex);
        return m_state != State::Stopped;
    }

    void inject(const QByteArray &records)
    {
        std::lock_guard lock(m_stateMutex);
        if (m_state != State::Running)
            return;
        {
            std::lock_guard injectedLock(m_injectedMutex);
            m_injected.push_back(records);
        }
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }

private:
    void closeDescriptors()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_fd = -1;
        m_wakeFd = -1;
    }

    bool isRoot(const QString &path) const { return m_roots.contains(path); }

    qint64 nowMs() const { return m_options.clock->monotonicMilliseconds(); }

    /// The root is gone: its tree's watches are dropped (a moved tree would report under the old name) and its
    /// path is looked at until a folder is there again.
    void loseRoot(const QString &root)
    {
        const QString prefix = root + QLatin1Char('/');
        std::vector<int> gone;
        for (auto it = m_wdPath.cbegin(); it != m_wdPath.cend(); ++it) {
            if (*it == root || (it->startsWith(prefix) && !isRoot(*it)))
                gone.push_back(it.key());
        }
        for (int wd : gone) {
            inotify_rm_watch(m_fd, wd);
            m_pathWd.remove(m_wdPath.take(wd));
        }
        if (m_lostRoots.isEmpty())
            m_nextRootPoll = nowMs() + m_options.lostRootPollInterval.count();
        m_lostRoots.insert(root);
    }

    /// Remembers a root that is a real folder (not a symbolic link to one) at its path.
    void noteRealFolderRoot(const QString &root)
    {
        struct stat st {};
        if (::lstat(QFile::encodeName(root).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            m_realFolderRoots.insert(root);
    }

    /// True when a root that was a real folder has a symbolic link at its path now: another folder took its place
    /// under its name, so the root stays lost (logged once) until a real folder is back.
    bool replacedByLink(const QString &root)
    {
        struct stat st {};
        const bool link = m_realFolderRoots.contains(root) && ::lstat(QFile::encodeName(root).constData(), &st) == 0
            && S_ISLNK(st.st_mode);
        if (!link) {
            m_rootsSeenAsLinks.remove(root);
            return false;
        }
        if (!m_rootsSeenAsLinks.contains(root)) {
            m_rootsSeenAsLinks.insert(root);
            qCWarning(lcFileWatcher).noquote()
                << QStringLiteral("[FSEventsWatcher] watched folder %1 was replaced by a symbolic link; it stays lost "
                                  "until a folder is back at its path")
                       .arg(root);
        }
        return true;
    }

    /// Watches every lost root that is a folder again and reports it with what it holds.
    void pollLostRoots()
    {
        const QSet<QString> lost = std::exchange(m_lostRoots, {});
        for (const QString &root : lost) {
            struct stat st {};
            if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
                || replacedByLink(root) || !addWatch(root)) {
                m_lostRoots.insert(root);
                continue;
            }
            noteRealFolderRoot(root);
            qCInfo(lcFileWatcher).noquote() << QStringLiteral("[FSEventsWatcher] %1 is back and watched again").arg(root);
            std::vector<FSEventsWatcher::Event> found;
            walk(root, &found);
            push(root, Flag::rootChanged | Flag::created | Flag::mustScanSubDirs | Flag::isDir);
            for (auto &event : found)
                m_pending.push_back(std::move(event));
        }
        if (!m_lostRoots.isEmpty())
            m_nextRootPoll = nowMs() + m_options.lostRootPollInterval.count();
    }

    /// The name of an entry of `dir`, or nothing (counted and logged) when it is not valid UTF-8.
    std::optional<QString> decodedName(const QString &dir, const QByteArray &name)
    {
        std::optional<QString> text = FileNameDecoding::decode(name);
        if (!text) {
            m_undecodable.fetch_add(1);
            FileNameDecoding::logSkipped("FSEventsWatcher", dir, 1);
        }
        return text;
    }

    void push(const QString &path, quint32 flags) { m_pending.push_back({path, flags, 0}); }

    /// Adds a watch on one folder; false when it could not be watched.
    bool addWatch(const QString &path)
    {
        int wd = -1;
        if (m_options.watchLimitForTesting >= 0 && m_wdPath.size() >= m_options.watchLimitForTesting
            && !m_pathWd.contains(path)) {
            errno = ENOSPC;
        } else {
            // A root is the folder its owner chose, link or not; below it symbolic links are not followed.
            const quint32 mask = isRoot(path) ? kWatchMask : (kWatchMask | IN_DONT_FOLLOW);
            wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), mask);
        }
        if (wd < 0) {
            const int error = errno;
            if (error == ENOSPC)
                noteUnwatched(path);
            else if (error != ENOENT && error != ENOTDIR)
                noteUnreadable(path, error); // typically EACCES: the folder's owner took our access away
            return false;
        }
        m_unreadable.remove(path);
        const auto previous = m_wdPath.constFind(wd);
        if (previous != m_wdPath.constEnd() && *previous != path)
            m_pathWd.remove(*previous);
        m_wdPath.insert(wd, path);
        m_pathWd.insert(path, wd);
        return true;
    }

    /// Logs, once until it can be read again, a folder whose changes cannot be seen.
    void noteUnreadable(const QString &path, int error)
    {
        if (m_unreadable.contains(path))
            return;
        m_unreadable.insert(path);
        qCWarning(lcFileWatcher).noquote()
            << QStringLiteral("[FSEventsWatcher] folder %1 cannot be read (%2): changes inside it are not seen until "
                              "it can be read again")
                   .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }

    /// A watched folder's permissions changed: an unreadable one is logged; its watch, if any, stays.
    void folderAttributesChanged(const QString &path)
    {
        if (::access(QFile::encodeName(path).constData(), R_OK | X_OK) == 0) {
            m_unreadable.remove(path);
            return;
        }
        if (errno == EACCES || errno == EPERM)
            noteUnreadable(path, errno);
    }

    void noteUnwatched(const QString &path)
    {
        if (!m_limitLogged) {
            m_limitLogged = true;
            qCWarning(lcFileWatcher).noquote()
                << QStringLiteral("inotify watch limit reached (fs.inotify.max_user_watches = %1): %2 and further "
                                  "folders are not watched and are rescanned every %3 s; raise the limit to watch "
                                  "them")
                       .arg(readMaxUserWatches(), path)
                       .arg(double(m_options.unwatchedRescanInterval.count()) / 1000.0);
        }
        if (m_unwatched.isEmpty())
            m_nextRescan = nowMs() + m_options.unwatchedRescanInterval.count();
        m_unwatched.insert(path);
    }

    /// Watches the tree at `top`. With `events`, everything found below it is reported as created (entries that
    /// appeared before the watch existed).
    void walk(const QString &top, std::vector<FSEventsWatcher::Event> *events)
    {
        std::vector<QString> stack{top};
        while (!stack.empty()) {
            const QString dir = stack.back();
            stack.pop_back();
            if (!addWatch(dir))
                continue;
            DIR *handle = ::opendir(QFile::encodeName(dir).constData());
            if (!handle)
                continue;
            int undecodable = 0;
            while (const dirent *entry = ::readdir(handle)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                const std::optional<QString> name = FileNameDecoding::decode(QByteArray(entry->d_name));
                if (!name) {
                    ++undecodable;
                    continue;
                }
                const QString child = joinPath(dir, *name);
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st {};
                    if (::lstat(QFile::encodeName(child).constData(), &st) != 0)
                        continue;
                    type = S_ISDIR(st.st_mode)   ? DT_DIR
                           : S_ISREG(st.st_mode) ? DT_REG
                           : S_ISLNK(st.st_mode) ? DT_LNK
                                                 : DT_UNKNOWN;
                }
                if (type == DT_DIR) {
                    if (events)
                        events->push_back({child, Flag::created | Flag::isDir, 0});
                    if (m_options.recursive)
                        stack.push_back(child);
                } else if (events) {
                    const quint32 kind = type == DT_REG ? Flag::isFile : type == DT_LNK ? Flag::isSymlink : 0;
                    events->push_back({child, Flag::created | kind, 0});
                }
            }
            ::closedir(handle);
            if (undecodable > 0) {
                m_undecodable.fetch_add(undecodable);
                FileNameDecoding::logSkipped("FSEventsWatcher", dir, undecodable);
            }
        }
    }

    /// A folder appeared below a watched one (created, or moved in from outside): watch its tree, report what it
    /// already holds, then ask for a scan of it, since entries may have come and gone before the watch.
    void folderAppeared(const QString &path, bool reportContents)
    {
        std::vector<FSEventsWatcher::Event> found;
        walk(path, reportContents ? &found : nullptr);
        for (auto &event : found)
            m_pending.push_back(std::move(event));
        push(path, Flag::mustScanSubDirs | Flag::isDir);
    }

    /// Gives the watches of a folder moved inside the watched trees their new paths.
    void retarget(const QString &from, const QString &to)
    {
        const QString prefix = from + QLatin1Char('/');
        for (auto it = m_wdPath.begin(); it != m_wdPath.end(); ++it) {
            if (*it == from || it->startsWith(prefix)) {
                m_pathWd.remove(*it);
                *it = to + it->mid(from.size());
                m_pathWd.insert(*it, it.key());
            }
        }
    }

    /// Drops the watches of a folder moved out of the watched trees.
    void unwatchTree(const QString &path)
    {
        const QString prefix = path + QLatin1Char('/');
        std::vector<int> gone;
        for (auto it = m_wdPath.cbegin(); it != m_wdPath.cend(); ++it) {
            if ((*it == path || it->startsWith(prefix)) && !isRoot(*it))
                gone.push_back(it.key());
        }
        for (int wd : gone) {
            inotify_rm_watch(m_fd, wd);
            m_pathWd.remove(m_wdPath.take(wd));
        }
    }

    void overflowed()
    {
        for (const QString &root : std::as_const(m_roots))
            push(root, Flag::mustScanSubDirs | Flag::kernelDropped | Flag::isDir);
        // Folders created while events were lost have no watch yet.
        for (const QString &root : std::as_const(m_roots))
            walk(root, nullptr);
    }

    void decode(const char *buffer, size_t length)
    {
        size_t offset = 0;
        while (offset + sizeof(inotify_event) <= length) {
            inotify_event header;
            std::memcpy(&header, buffer + offset, sizeof header);
            const size_t size = sizeof(inotify_event) + header.len;
            if (offset + size > length)
                break;
            const char *name = buffer + offset + sizeof(inotify_event);
            offset += size;
            if (!header.len) {
                decodeOne(header, QString());
                continue;
            }
            const auto dir = m_wdPath.constFind(header.wd);
            const std::optional<QString> decoded = decodedName(dir == m_wdPath.constEnd() ? QStringLiteral("?") : *dir,
                                                               QByteArray(name, qstrnlen(name, header.len)));
            if (decoded)
                decodeOne(header, *decoded);
        }
        // A folder moved away without a matching arrival left the watched trees.
        for (auto it = m_movedAway.cbegin(); it != m_movedAway.cend(); ++it)
            unwatchTree(*it);
        m_movedAway.clear();
        // The two halves of a rename are queued one after the other, and a read may come between them: the sources
        // of this read wait for their arrivals through the next one.
        m_earlierMoveSources = std::exchange(m_moveSources, {});
    }

    void decodeOne(const inotify_event &event, const QString &name)
    {
        const quint32 mask = event.mask;
        if (mask & IN_Q_OVERFLOW) {
            overflowed();
            return;
        }
        const auto found = m_wdPath.constFind(event.wd);
        if (found == m_wdPath.constEnd())
            return;
        const QString dir = *found;
        if (mask & IN_IGNORED) {
            if (m_pathWd.value(dir, -1) == event.wd)
                m_pathWd.remove(dir);
            m_wdPath.remove(event.wd);
            return;
        }
        if (mask & IN_UNMOUNT) {
            push(dir, Flag::mustScanSubDirs | Flag::isDir);
            return;
        }
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // Below a root the parent's watch has already reported the folder.
            if (isRoot(dir)) {
                const bool deleted = mask & IN_DELETE_SELF;
                qCWarning(lcFileWatcher).noquote()
                    << QStringLiteral("[FSEventsWatcher] watched folder %1 was %2; it is watched again once a folder "
                                      "is back at its path")
                           .arg(dir, deleted ? QStringLiteral("deleted") : QStringLiteral("moved away"));
                push(dir, Flag::rootChanged | (deleted ? Flag::removed : Flag::renamed) | Flag::mustScanSubDirs
                              | Flag::isDir);
                loseRoot(dir);
            }
            return;
        }
        const QString path = name.isEmpty() ? dir : joinPath(dir, name);
        const bool isDir = mask & IN_ISDIR;
        const quint32 kind = isDir ? Flag::isDir : 0;
        // Without recursion a folder among the entries is an item like a file: nothing below it is watched.
        const bool descend = isDir && m_options.recursive;
        if (mask & IN_CREATE) {
            push(path, Flag::created | kind);
            if (descend)
                folderAppeared(path, true);
        }
        if (mask & IN_MOVED_FROM) {
            push(path, Flag::renamed | kind);
            m_moveSources.insert(event.cookie, path);
            if (descend) {
                m_movedAway.insert(event.cookie, path);
                push(path, Flag::mustScanSubDirs | Flag::isDir);
            }
        }
        if (mask & IN_MOVED_TO) {
            push(path, Flag::renamed | kind);
            if (const auto source = m_moveSources.constFind(event.cookie); source != m_moveSources.constEnd())
                m_options.recentMoves->record(*source, path);
            else if (const auto earlier = m_earlierMoveSources.constFind(event.cookie);
                     earlier != m_earlierMoveSources.constEnd())
                m_options.recentMoves->record(*earlier, path);
            if (descend) {
                const auto from = m_movedAway.constFind(event.cookie);
                if (from != m_movedAway.constEnd()) {
                    retarget(*from, path);
                    m_movedAway.erase(from);
                    // What the folder holds is reported again under its new name: entries reported under the old
                    // one (or made before its watch existed) are found only here.
                    folderAppeared(path, true);
                } else {
                    // Moved in from outside the watched trees: nothing of it has been reported yet.
                    folderAppeared(path, true);
                }
            }
        }
        if (mask & IN_DELETE)
            push(path, Flag::removed | kind);
        if (mask & IN_MODIFY)
            push(path, Flag::modified | kind);
        if (mask & IN_ATTRIB) {
            push(path, Flag::inodeMeta | kind);
            if (isDir)
                folderAttributesChanged(path);
        }
    }

    void rescanUnwatched()
    {
        const QSet<QString> folders = std::exchange(m_unwatched, {});
        QStringList sorted(folders.cbegin(), folders.cend());
        sorted.sort();
        for (const QString &dir : std::as_const(sorted)) {
            struct stat st {};
            if (::lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                continue;
            push(dir, Flag::mustScanSubDirs | Flag::kernelDropped | Flag::isDir);
            walk(dir, nullptr); // puts it back when the limit still holds
        }
        if (!m_unwatched.isEmpty())
            m_nextRescan = nowMs() + m_options.unwatchedRescanInterval.count();
    }

    void deliver()
    {
        std::vector<FSEventsWatcher::Event> raw = std::exchange(m_pending, {});
        if (m_markSelf) {
            for (auto &event : raw) {
                if (m_options.ownOperations->isOwnEvent(event.path, event.flags))
                    event.flags |= Flag::ownEvent;
            }
        }
        // One event per path (own and foreign changes kept apart), flags combined, in order of first sighting.
        std::vector<FSEventsWatcher::Event> batch;
        batch.reserve(raw.size());
        QHash<QString, size_t> indexOfPath[2];
        for (auto &event : raw) {
            auto &index = indexOfPath[(event.flags & Flag::ownEvent) ? 1 : 0];
            const auto it = index.constFind(event.path);
            if (it != index.constEnd()) {
                batch[*it].flags |= event.flags;
            } else {
                index.insert(event.path, batch.size());
                batch.push_back(std::move(event));
            }
        }
        const double timestamp = double(m_options.clock->now().toMSecsSinceEpoch()) / 1000.0;
        for (auto &event : batch) {
            event.timestamp = timestamp;
            if (event.flags & kTypeMask)
                continue;
            struct stat st {};
            if (::lstat(QFile::encodeName(event.path).constData(), &st) != 0)
                event.flags |= Flag::isFile; // gone; inotify said it was no folder
            else if (S_ISREG(st.st_mode))
                event.flags |= Flag::isFile | (st.st_nlink > 1 ? Flag::isHardlink : 0);
            else if (S_ISDIR(st.st_mode))
                event.flags |= Flag::isDir;
            else if (S_ISLNK(st.st_mode))
                event.flags |= Flag::isSymlink;
        }
        if (!m_handler || m_stopping.load())
            return;
        try {
            m_handler(batch);
        } catch (const std::exception &error) {
            qCWarning(lcFileWatcher).noquote()
                << QStringLiteral("[FSEventsWatcher] the handler failed on a batch of %1 event(s): %2")
                       .arg(batch.size())
                       .arg(QString::fromUtf8(error.what()));
        } catch (...) {
            qCWarning(lcFileWatcher).noquote()
                << QStringLiteral("[FSEventsWatcher] the handler failed on a batch of %1 event(s): unknown error")
                       .arg(batch.size());
        }
    }

    void run()
    {
        std::vector<char> buffer(64 * 1024);
        qint64 lastDelivery = std::numeric_limits<qint64>::min() / 2;
        std::optional<qint64> deadline;
        while (!m_stopping.load()) {
            qint64 now = nowMs();
            int timeout = -1;
            if (deadline)
                timeout = int(std::clamp<qint64>(*deadline - now, 0, 60'000));
            if (!m_unwatched.isEmpty()) {
                const int untilRescan = int(std::clamp<qint64>(m_nextRescan - now, 0, 60'000));
                timeout = timeout < 0 ? untilRescan : std::min(timeout, untilRescan);
            }
            if (!m_lostRoots.isEmpty()) {
                const int untilPoll = int(std::clamp<qint64>(m_nextRootPoll - now, 0, 60'000));
                timeout = timeout < 0 ? untilPoll : std::min(timeout, untilPoll);
            }
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (m_stopping.load())
                break;
            if (ready < 0 && errno != EINTR) {
                qCCritical(lcFileWatcher).noquote()
                    << QStringLiteral("[FSEventsWatcher] stopped watching %1: %2")
                           .arg(m_roots.join(QStringLiteral(", ")), QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                quint64 count = 0;
                [[maybe_unused]] const auto readCount = ::read(m_wakeFd, &count, sizeof count);
                std::vector<QByteArray> injected;
                {
                    std::lock_guard lock(m_injectedMutex);
                    injected.swap(m_injected);
                }
                for (const QByteArray &records : injected)
                    decode(records.constData(), size_t(records.size()));
            }
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                // Bounded, so that a steady stream of changes still gets handed out.
                for (int round = 0; round < 64; ++round) {
                    const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
                    if (n <= 0)
                        break;
                    decode(buffer.data(), size_t(n));
                }
            }
            now = nowMs();
            if (!m_unwatched.isEmpty() && now >= m_nextRescan)
                rescanUnwatched();
            if (!m_lostRoots.isEmpty() && now >= m_nextRootPoll)
                pollLostRoots();
            if (!m_pending.empty() && !deadline)
                deadline = now - lastDelivery >= m_latencyMs ? now : lastDelivery + m_latencyMs;
            if (deadline && now >= *deadline) {
                deadline.reset();
                if (!m_pending.empty()) {
                    lastDelivery = now;
                    deliver();
                }
            }
        }
    }

    QStringList m_roots;
    qint64 m_latencyMs;
    bool m_markSelf;
    Handler m_handler;
    Options m_options;
    int m_fd = -1;
    int m_wakeFd = -1;

    std::mutex m_stateMutex;
    State m_state = State::Created;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    std::mutex m_injectedMutex;
    std::vector<QByteArray> m_injected;

    // Reader-thread state (set up by start() before the thread exists).
    QHash<int, QString> m_wdPath;
    QHash<QString, int> m_pathWd;
    QHash<quint32, QString> m_movedAway;
    QHash<quint32, QString> m_moveSources;
    /// The sources of the previous read still waiting for their arrivals.
    QHash<quint32, QString> m_earlierMoveSources;
    std::vector<FSEventsWatcher::Event> m_pending;
    QSet<QString> m_unwatched;
    /// Folders logged as unreadable (each once until it can be read again).
    QSet<QString> m_unreadable;
    qint64 m_nextRescan = 0;
    bool m_limitLogged = false;
    QSet<QString> m_lostRoots;
    qint64 m_nextRootPoll = 0;
    /// Roots seen as real folders at their paths (a root that was a link when chosen may stay one).
    QSet<QString> m_realFolderRoots;
    /// Lost roots whose replacement by a link was logged.
    QSet<QString> m_rootsSeenAsLinks;

public:
    std::atomic<int> m_undecodable{0};
};

FSEventsWatcher::FSEventsWatcher(QStringList paths, double latency, bool markSelf, Handler handler)
    : FSEventsWatcher(std::move(paths), latency, markSelf, std::move(handler), Options())
{
}

FSEventsWatcher::FSEventsWatcher(QStringList paths, double latency, bool markSelf, Handler handler, Options options)
    : m_impl(std::make_shared<Impl>(std::move(paths), latency, markSelf, std::move(handler), std::move(options)))
{
}

FSEventsWatcher::~FSEventsWatcher()
{
    m_impl->stop();
}

void FSEventsWatcher::start()
{
    Impl::start(m_impl);
}

void FSEventsWatcher::stop()
{
    m_impl->stop();
}

bool FSEventsWatcher::hasStream() const
{
    return m_impl->hasStream();
}

int FSEventsWatcher::undecodableNameCount() const
{
    return m_impl->m_undecodable.load();
}

void FSEventsWatcher::injectRawEvents(const QByteArray &records)
{
    m_impl->inject(records);
}

QString describeFlags(quint32 flags)
{
    static const std::pair<quint32, const char *> names[] = {
        {Flag::created, "created"},     {Flag::removed, "removed"},       {Flag::renamed, "renamed"},
        {Flag::modified, "modified"},   {Flag::inodeMeta, "inodeMeta"},   {Flag::chown, "chown"},
        {Flag::xattr, "xattr"},         {Flag::isFile, "isFile"},         {Flag::isDir, "isDir"},
        {Flag::isSymlink, "isSymlink"}, {Flag::ownEvent, "ownEvent"},     {Flag::cloned, "cloned"},
        {Flag::isHardlink, "isHardlink"}, {Flag::mustScanSubDirs, "mustScanSubDirs"},
        {Flag::rootChanged, "rootChanged"},
    };
    QStringList collected;
    for (const auto &[bit, name] : names) {
        if (flags & bit)
            collected.append(QLatin1String(name));
    }
    if (collected.isEmpty())
        return QStringLiteral("none(%1)").arg(flags);
    return collected.join(QLatin1Char('|'));
}

} // namespace zelvo
