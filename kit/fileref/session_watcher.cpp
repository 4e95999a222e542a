#include "kit/fileref/session_watcher.h"

#include "kit/base/log.h"
#include "kit/base/path_normalization.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/recent_file_moves.h"
#include "kit/fileref/session_watcher_shutdown.h"
#include "kit/fileref/source_backfill_scan.h"
#include "kit/fileref/source_file_type_filter.h"
#include "kit/store/session_store.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <optional>

namespace zelvo {

namespace {

using Flag = FSEventsWatcher::Flag;

/// The coalescing latency of the session's event stream, in seconds.
constexpr double kLatency = 0.1;
/// Entries examined per source folder when lost events force a rescan, as for the scan when watching starts.
constexpr int kRescanEntryCap = 10000;

/// Hidden on Linux means a name that begins with ".".
bool hasHiddenName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.mid(slash + 1).startsWith(QLatin1Char('.'));
}

bool existsAt(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

/// True when a real folder (not a symbolic link to one) is at the path.
bool isRealFolderAt(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

/// Logs the exception being handled by a batch step that goes on without it. Call only inside a catch block.
void logSkippedStep(const QString &step)
{
    QString what;
    try {
        throw;
    } catch (const std::exception &error) {
        what = QString::fromUtf8(error.what());
    } catch (...) {
        what = QStringLiteral("unknown error");
    }
    qCWarning(lcFileRefs).noquote() << QStringLiteral("[SessionWatcher] %1: %2").arg(step, what);
}

/// A key of a file's identity: its inode on its device.
QString sessionWatcherIdentityKey(qint64 inode, qint64 device)
{
    return QString::number(device) + QLatin1Char(':') + QString::number(inode);
}

} // namespace

/// The unbounded queue of batches between the event stream's thread and the consumer.
struct SessionWatcher::Stream
{
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::vector<FSEventsWatcher::Event>> batches;
    bool finished = false;

    void push(const std::vector<FSEventsWatcher::Event> &batch)
    {
        {
            std::lock_guard lock(mutex);
            if (finished)
                return;
            batches.push_back(batch);
        }
        available.notify_one();
    }

    void finish()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
            batches.clear();
        }
        available.notify_all();
    }

    /// The next batch, or nothing once the stream is finished.
    std::optional<std::vector<FSEventsWatcher::Event>> next()
    {
        std::unique_lock lock(mutex);
        available.wait(lock, [&] { return finished || !batches.empty(); });
        if (finished)
            return std::nullopt;
        auto batch = std::move(batches.front());
        batches.pop_front();
        return batch;
    }
};

SessionWatcher::SessionWatcher(std::shared_ptr<DatabaseQueue> db, QString sessionId, const QStringList &sourcePaths,
                               const QStringList &watchPaths, RefsProvider refsProvider,
                               PathSetProvider ignoredProvider, PathSetProvider ignoredDirsProvider,
                               ChangeHandler onChange)
    : SessionWatcher(std::move(db), std::move(sessionId), sourcePaths, watchPaths, std::move(refsProvider),
                     std::move(ignoredProvider), std::move(ignoredDirsProvider), std::move(onChange),
                     FSEventsWatcher::Options())
{
}

SessionWatcher::SessionWatcher(std::shared_ptr<DatabaseQueue> db, QString sessionId, const QStringList &sourcePaths,
                               const QStringList &watchPaths, RefsProvider refsProvider,
                               PathSetProvider ignoredProvider, PathSetProvider ignoredDirsProvider,
                               ChangeHandler onChange, FSEventsWatcher::Options streamOptions)
    : m_sessionId(std::move(sessionId)),
      m_db(std::move(db)),
      m_refStore(m_db, m_sessionId),
      m_refsProvider(std::move(refsProvider)),
      m_ignoredProvider(std::move(ignoredProvider)),
      m_ignoredDirsProvider(std::move(ignoredDirsProvider)),
      m_onChange(std::move(onChange)),
      m_streamOptions(std::move(streamOptions))
{
    for (const QString &path : watchPaths)
        m_watchPaths.append(normalize(expandTilde(path)));
    for (const QString &path : sourcePaths)
        m_sourceWatchPaths.append(normalize(expandTilde(path)));
}

SessionWatcher::~SessionWatcher()
{
    stop();
}

QString SessionWatcher::normalize(const QString &path)
{
    return normalizePath(path);
}

bool SessionWatcher::isUnderAnyDirectory(const QString &path, const QSet<QString> &dirs)
{
    return zelvo::isUnderAnyDirectory(path, dirs);
}

void SessionWatcher::start()
{
    std::lock_guard lock(m_actorMutex);
    if (m_watcher || m_watchPaths.isEmpty())
        return;
    // The program is ending: a thread started now could outlive `main`.
    if (!SessionWatcherShutdown::admit(this)) {
        qCInfo(lcFileRefs).noquote()
            << QStringLiteral("[SessionWatcher] the program is ending: watching of space %1 does not start")
                   .arg(m_sessionId);
        return;
    }
    // Refreshes follow files through the renames the watchers see.
    RecentFileMoves::installForBookmarks();
    m_realFolderWatchPaths.clear();
    for (const QString &path : std::as_const(m_watchPaths)) {
        if (isRealFolderAt(path))
            m_realFolderWatchPaths.insert(path);
    }
    auto stream = std::make_shared<Stream>();
    m_stream = stream;
    m_consumer = std::thread([this, stream] { consume(stream); });
    // The stream's thread only queues the batch, so it never waits for a batch being processed.
    m_watcher = std::make_unique<FSEventsWatcher>(
        m_watchPaths, kLatency, true, [stream](const std::vector<FSEventsWatcher::Event> &batch) { stream->push(batch); },
        m_streamOptions);
    m_watcher->start();
}

void SessionWatcher::stop()
{
    halt();
    SessionWatcherShutdown::withdraw(this);
}

void SessionWatcher::halt()
{
    const std::lock_guard stopping(m_stopMutex);
    std::unique_ptr<FSEventsWatcher> watcher;
    std::shared_ptr<Stream> stream;
    std::thread consumer;
    {
        std::lock_guard lock(m_actorMutex);
        watcher = std::move(m_watcher);
        stream = std::move(m_stream);
        consumer = std::move(m_consumer);
    }
    if (stream)
        stream->finish();
    if (watcher)
        watcher->stop();
    if (consumer.joinable())
        consumer.join();
}

bool SessionWatcher::isRunning() const
{
    std::lock_guard lock(m_actorMutex);
    return m_watcher != nullptr;
}

void SessionWatcher::injectRawEvents(const QByteArray &records)
{
    std::lock_guard lock(m_actorMutex);
    if (m_watcher)
        m_watcher->injectRawEvents(records);
}

void SessionWatcher::consume(const std::shared_ptr<Stream> &stream)
{
    while (const auto batch = stream->next()) {
        std::lock_guard lock(m_actorMutex);
        // A batch of a stream that was stopped meanwhile is discarded.
        if (m_stream != stream)
            continue;
        // One failing batch (a provider or the change handler throwing) must not end the watching.
        try {
            process(*batch);
        } catch (...) {
            logSkippedStep(QStringLiteral("a batch of %1 event(s) could not be handled").arg(batch->size()));
        }
    }
}

bool SessionWatcher::isUnderAnySourcePath(const QString &normalizedPath) const
{
    for (const QString &source : m_sourceWatchPaths) {
        if (normalizedPath == source || normalizedPath.startsWith(withTrailingSlash(source)))
            return true;
    }
    return false;
}

void SessionWatcher::process(const std::vector<FSEventsWatcher::Event> &batch)
{
    if (!m_watcher)
        return;

    // Entries gone from their paths, whoever removed or moved them: an offer there must not outlive them.
    EntriesGone gone;
    for (const auto &event : batch) {
        if (!(event.flags & (Flag::removed | Flag::renamed)) || existsAt(event.path))
            continue;
        if (event.flags & Flag::isDir)
            gone.folders.append(event.path);
        else
            gone.files.append(event.path);
    }
    const bool anyGone = !gone.files.isEmpty() || !gone.folders.isEmpty();

    // Our own changes are not reported back.
    std::vector<const FSEventsWatcher::Event *> events;
    for (const auto &event : batch) {
        if (!(event.flags & Flag::ownEvent))
            events.push_back(&event);
    }
    if (events.empty()) {
        if (anyGone && m_onChange)
            m_onChange({std::move(gone)});
        return;
    }
    std::vector<QString> normalized;
    normalized.reserve(events.size());
    for (const auto *event : events)
        normalized.push_back(normalize(event->path));

    const std::vector<FileRefRecord> refs = m_refsProvider ? m_refsProvider() : std::vector<FileRefRecord>();
    std::vector<QString> refPaths;
    refPaths.reserve(refs.size());
    QHash<QString, const FileRefRecord *> refByPath;
    for (const FileRefRecord &ref : refs) {
        refPaths.push_back(normalize(ref.currentPath));
        refByPath.insert(refPaths.back(), &ref);
    }

    QSet<QString> known(refByPath.keyBegin(), refByPath.keyEnd());
    try {
        for (const FileRefRecord &ref : m_refStore.allRefs())
            known.insert(normalize(ref.currentPath));
    } catch (...) {
        // Only the followed references count as known.
        logSkippedStep(QStringLiteral("reading the space's references failed; only the followed ones count as known"));
    }

    std::vector<Change> changes;
    QSet<QString> relocationTargets;
    QSet<QString> processed;
    bool factsInvalidated = false;

    // A refresh that fails contributes nothing to the batch.
    const auto refresh = [&](const FileRefRecord &ref) -> std::optional<FileRefStore::RefreshOutcome> {
        try {
            return FileRefStore(m_db, ref.sessionId).refresh(ref.id);
        } catch (...) {
            logSkippedStep(QStringLiteral("refreshing reference %1 failed").arg(ref.id));
            return std::nullopt;
        }
    };
    const auto markLost = [&](const FileRefRecord &ref) -> std::optional<FileRefStore::RefreshOutcome> {
        try {
            return FileRefStore(m_db, ref.sessionId).markLostWithFolder(ref.id);
        } catch (...) {
            logSkippedStep(QStringLiteral("marking reference %1 missing failed").arg(ref.id));
            return std::nullopt;
        }
    };
    const auto note = [&](const FileRefStore::RefreshOutcome &outcome) {
        if (outcome.kind() == FileRefStore::RefreshOutcome::Kind::Unchanged)
            factsInvalidated = true;
        else if (outcome.kind() == FileRefStore::RefreshOutcome::Kind::Relocated)
            relocationTargets.insert(normalize(outcome.path()));
    };

    // Must-scan events: every followed reference below the folder.
    bool eventsWereLost = false;
    for (size_t i = 0; i < events.size(); ++i) {
        if (!(events[i]->flags & Flag::mustScanSubDirs))
            continue;
        if (events[i]->flags & Flag::kernelDropped)
            eventsWereLost = true;
        // A watched folder that went away and has something else at its path now (a symbolic link, say) is lost
        // like a deleted one: its files are not looked for through whatever took its place.
        // Its path is compared as the event gave it: normalised, it would name whatever the link points at.
        const quint32 flags = events[i]->flags;
        const QString &rawPath = events[i]->path;
        const bool rootLost = (flags & Flag::rootChanged) && (flags & (Flag::removed | Flag::renamed))
            && m_realFolderWatchPaths.contains(rawPath) && existsAt(rawPath) && !isRealFolderAt(rawPath);
        const QString prefix = withTrailingSlash(rootLost ? rawPath : normalized[i]);
        for (size_t r = 0; r < refs.size(); ++r) {
            const bool below = rootLost ? refs[r].currentPath.startsWith(prefix) || refPaths[r].startsWith(prefix)
                                        : refPaths[r].startsWith(prefix);
            if (!below)
                continue;
            const auto outcome = rootLost ? markLost(refs[r]) : refresh(refs[r]);
            if (!outcome)
                continue;
            note(*outcome);
            if (outcome->kind() == FileRefStore::RefreshOutcome::Kind::Unchanged)
                continue;
            const Change change = RefChanged{refs[r].id, *outcome};
            if (std::find(changes.begin(), changes.end(), change) == changes.end())
                changes.push_back(change);
        }
    }

    // Direct events: the reference at the event's path, once per batch.
    for (size_t i = 0; i < events.size(); ++i) {
        const auto found = refByPath.constFind(normalized[i]);
        if (found == refByPath.constEnd() || processed.contains((*found)->id))
            continue;
        processed.insert((*found)->id);
        const auto outcome = refresh(**found);
        if (!outcome)
            continue;
        note(*outcome);
        if (outcome->kind() != FileRefStore::RefreshOutcome::Kind::Unchanged)
            changes.push_back(RefChanged{(*found)->id, *outcome});
    }

    // New files. The space's record and the ignore lists are read once, and only when a candidate needs them.
    std::optional<std::optional<SessionRecord>> session;
    std::optional<SourceFileTypeFilter> filter;
    std::optional<QSet<QString>> ignored;
    std::optional<QSet<QString>> ignoredDirs;
    const auto readSession = [&]() -> const std::optional<SessionRecord> & {
        if (!session) {
            try {
                session.emplace(SessionStore(m_db).session(m_sessionId));
            } catch (...) {
                logSkippedStep(QStringLiteral("reading space %1 failed; no new files are reported").arg(m_sessionId));
                session.emplace(std::nullopt);
            }
        }
        return *session;
    };
    const auto ignoredPaths = [&]() -> const QSet<QString> & {
        if (!ignored)
            ignored = m_ignoredProvider ? m_ignoredProvider() : QSet<QString>();
        return *ignored;
    };
    const auto ignoredFolders = [&]() -> const QSet<QString> & {
        if (!ignoredDirs)
            ignoredDirs = m_ignoredDirsProvider ? m_ignoredDirsProvider() : QSet<QString>();
        return *ignoredDirs;
    };
    const DiscoveryExclusion::HiddenDirectoryPredicate isHiddenDirectory = hasHiddenName;

    // A followed file whose old path was reported gone before its new one arrived (the two halves of a move read
    // apart, or a move out of the watched folders and back in) is missing by now: the file that arrives with its
    // identity is that reference's, not a new file.
    std::optional<QHash<QString, const FileRefRecord *>> missingByIdentity;
    const auto missingReferenceOf = [&](const QString &path) -> const FileRefRecord * {
        if (!missingByIdentity) {
            QSet<QString> missingNow;
            for (const Change &change : changes) {
                if (const auto *changed = std::get_if<RefChanged>(&change);
                    changed && changed->outcome.kind() == FileRefStore::RefreshOutcome::Kind::Missing)
                    missingNow.insert(changed->refId);
            }
            missingByIdentity.emplace();
            for (const FileRefRecord &ref : refs) {
                if ((ref.status == FileRefRecord::Status::Missing || missingNow.contains(ref.id)) && ref.inode
                    && ref.deviceID)
                    missingByIdentity->insert(sessionWatcherIdentityKey(*ref.inode, *ref.deviceID), &ref);
            }
        }
        if (missingByIdentity->isEmpty())
            return nullptr;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return nullptr;
        return missingByIdentity->value(sessionWatcherIdentityKey(qint64(info.st_ino), qint64(quint64(info.st_dev))), nullptr);
    };
    const auto followedHere = [&](const QString &path, const QString &normalizedPath) {
        const FileRefRecord *ref = missingReferenceOf(path);
        if (!ref)
            return false;
        std::optional<FileRefStore::RefreshOutcome> outcome;
        try {
            outcome = FileRefStore(m_db, ref->sessionId).followToPath(ref->id, path);
        } catch (...) {
            logSkippedStep(QStringLiteral("following reference %1 to its new path failed").arg(ref->id));
            return false;
        }
        if (outcome->kind() != FileRefStore::RefreshOutcome::Kind::Relocated)
            return false;
        relocationTargets.insert(normalizedPath);
        const Change change = RefChanged{ref->id, *outcome};
        if (std::find(changes.begin(), changes.end(), change) == changes.end())
            changes.push_back(change);
        return true;
    };

    QStringList newFiles;
    QSet<QString> newFileSet;
    for (size_t i = 0; i < events.size(); ++i) {
        const QString &c = normalized[i];
        const QString &r = events[i]->path;
        if (known.contains(c) || !(events[i]->flags & Flag::isFile) || !isUnderAnySourcePath(c)
            || relocationTargets.contains(c) || newFileSet.contains(r) || !existsAt(r))
            continue;
        if ((events[i]->flags & (Flag::renamed | Flag::created)) && followedHere(r, c))
            continue;
        const auto &record = readSession();
        if (!record)
            continue;
        if (!filter)
            filter.emplace(record->sourcePaths, record->sourceFileTypes);
        if (!filter->allows(c, hasHiddenName(r), isHiddenDirectory))
            continue;
        if (ignoredPaths().contains(c) || isUnderAnyDirectory(c, ignoredFolders()))
            continue;
        newFiles.append(r);
        newFileSet.insert(r);
    }

    if (eventsWereLost) {
        // Events were lost (queue overflow, folders beyond the watch limit): what appeared meanwhile is found by
        // walking the source folders again, as when watching starts.
        if (const auto &record = readSession()) {
            const SourceBackfillScan::Result found =
                SourceBackfillScan::scan(record->sourcePaths, known, ignoredPaths(), ignoredFolders(),
                                         record->sourceFileTypes, kRescanEntryCap);
            for (const QString &path : found.newPaths) {
                if (!relocationTargets.contains(path) && !newFileSet.contains(path)) {
                    newFiles.append(path);
                    newFileSet.insert(path);
                }
            }
        }
    }

    if (!newFiles.isEmpty())
        changes.push_back(NewFilesDetected{newFiles});
    // After the new files: a path found present above and gone since is withdrawn again.
    if (anyGone)
        changes.push_back(std::move(gone));
    if (factsInvalidated)
        changes.push_back(FileFactsInvalidated{});
    if (!changes.empty() && m_onChange)
        m_onChange(changes);
}

} // namespace zelvo
