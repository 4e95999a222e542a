// Folder watching of the open space: the prepared set-up, starting and stopping the watcher, the back-fill scan,
// the start-up reconciliation of references, and the reactions to the watcher's batches.

#include "kit/coordinator/watching/watch_and_ingest.h"

#include "kit/base/path_normalization.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/watching/watch_admission.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/fileref/source_backfill_scan.h"
#include "kit/fileref/watch_scope.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zelvo {

namespace {

QStringList currentPaths(const std::vector<FileRefRecord> &refs)
{
    QStringList paths;
    paths.reserve(qsizetype(refs.size()));
    for (const FileRefRecord &ref : refs)
        paths.append(ref.currentPath);
    return paths;
}

QSet<QString> normalizedRoots(const QStringList &sourcePaths)
{
    QSet<QString> roots;
    for (const QString &source : sourcePaths)
        roots.insert(normalizePath(expandTilde(source)));
    return roots;
}

bool needsReinstall(const FileRefDriftReconciler::Result &result)
{
    return std::any_of(result.changes.cbegin(), result.changes.cend(), [](const FileRefDriftReconciler::Change &c) {
        const auto kind = c.outcome.kind();
        return kind == FileRefStore::RefreshOutcome::Kind::Relocated
            || kind == FileRefStore::RefreshOutcome::Kind::Superseded;
    });
}

/// Stops a watcher on the watcher thread, after any start asked for earlier; `done` runs on the GUI thread.
template<typename Done>
void stopWatcherLater(QObject *context, std::shared_ptr<SessionWatcher> watcher, Done &&done)
{
    runOffGuiThread(context, watcherActorPool(), [watcher] { watcher->stop(); }, std::forward<Done>(done));
}

/// A path below, or equal to, one of the roots.
bool isAtOrBelowAnyRoot(const QString &path, const QStringList &roots)
{
    for (const QString &root : roots) {
        if (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/'))
            return true;
    }
    return false;
}

struct BackfillOutcome
{
    SourceBackfillScan::Result scan;
};

/// The scan job: the known paths and ignore lists, the walk, and the pruning of stale ignore entries.
BackfillOutcome runBackfillJob(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                               const QStringList &sourcePaths, const QMap<QString, QSet<FileType>> &types,
                               int entryCap, std::stop_token stop)
{
    SessionStore store(db);
    QSet<QString> known;
    try {
        for (const FileRefRecord &ref : store.refsForCards(sessionId))
            known.insert(normalizePath(ref.currentPath));
        for (const FileRefRecord &ref : FileRefStore(db, sessionId).allRefs())
            known.insert(normalizePath(ref.currentPath));
    } catch (...) {
        logCaught();
    }
    QSet<QString> ignoredFiles;
    QSet<QString> ignoredDirectories;
    try {
        ignoredFiles = store.ignoredNewFilePaths(sessionId);
    } catch (...) {
        logCaught();
    }
    try {
        ignoredDirectories = store.ignoredDirectories(sessionId);
    } catch (...) {
        logCaught();
    }
    BackfillOutcome outcome;
    outcome.scan = SourceBackfillScan::scan(sourcePaths, known, ignoredFiles, ignoredDirectories, types, entryCap, stop);
    if (stop.stop_requested())
        return outcome;

    // Ignore entries below a source folder that exists and whose item is gone; entries below a missing source
    // folder (an unmounted volume) stay.
    QStringList roots;
    for (const QString &source : sourcePaths) {
        const QString root = normalizePath(expandTilde(source));
        if (QFileInfo(root).isDir())
            roots.append(root);
    }
    QStringList staleFiles;
    for (const QString &path : ignoredFiles) {
        if (isAtOrBelowAnyRoot(path, roots) && !QFileInfo::exists(path))
            staleFiles.append(path);
    }
    QStringList staleDirectories;
    for (const QString &path : ignoredDirectories) {
        if (isAtOrBelowAnyRoot(path, roots) && !QFileInfo(path).isDir())
            staleDirectories.append(path);
    }
    try {
        if (!staleFiles.isEmpty())
            store.removeIgnoredNewFiles(sessionId, staleFiles);
    } catch (...) {
        logCaught(); // tried again at the next scan
    }
    try {
        if (!staleDirectories.isEmpty())
            store.removeIgnoredDirectories(sessionId, staleDirectories);
    } catch (...) {
        logCaught();
    }
    return outcome;
}

} // namespace


// Prepared set-up --------------------------------------------------------------------------------------------------

std::optional<WatchPreparation> WatchAndIngest::prepareWatch(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QString &sessionId)
{
    Q_ASSERT(db);
    SessionStore store(db);
    const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
    SessionRecord record;
    try {
        record = store.session(sessionId);
    } catch (...) {
        logCaught();
        return std::nullopt;
    }
    std::vector<FileRefRecord> refs;
    try {
        refs = store.refsForCards(sessionId);
    } catch (...) {
        logCaught(); // a preparation over no references; the plan comes from the source folders alone
    }
    WatchPreparation preparation;
    preparation.sourcePaths = record.sourcePaths;
    preparation.plan = WatchScope::computeWatchPaths(record.sourcePaths, currentPaths(refs));
    preparation.refs = QList<FileRefRecord>(refs.begin(), refs.end());
    const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
    if (before && after && *before == *after)
        preparation.stamp = before;
    return preparation;
}

void WatchAndIngest::adoptPreparedWatch(std::optional<WatchPreparation> prepared)
{
    setPreparedWatch(std::move(prepared));
}

// Starting and stopping ------------------------------------------------------------------------------------------

WatchAdmission &WatchAndIngest::watchAdmission()
{
    if (!m_watchAdmission)
        m_watchAdmission = std::make_shared<WatchAdmission>();
    return *m_watchAdmission;
}

void WatchAndIngest::startWatching()
{
    assertGuiThread();
    if (deferUntilIngestPlacement([weak = m_self] {
            if (const auto self = weak.lock()) {
                // Read again off the GUI thread, as the watch's own set-up is.
                SnapshotReloadRequest reload;
                reload.reason = RebuildReason::SearchSetMayChange;
                self->m_host.requestSnapshotReload(std::move(reload));
                self->startWatching();
            }
        }))
        return;
    if (m_gate.isArchived() || m_watcher || m_watchStartReading)
        return;

    // The decisions are read afresh at every start: sources, references and ignore lists may have changed. They are
    // read on a worker with the space's record and references, and taken before the watcher is installed, so its
    // first batch finds them loaded.
    watchAdmission().invalidate();
    const quint64 admissionRevision = watchAdmission().revision();
    std::optional<WatchPreparation> prepared = std::exchange(m_preparedWatch, std::nullopt);
    m_watchStartReading = true;
    // A new watch: its generation is the reconciliation flow's. The flow reads the set-up, installs the watcher, walks
    // the sources and reconciles the references; a stop meanwhile cancels it and nothing of it is published.
    // The body is kept until the flow ends: it hands its references and set-up on (moved), so that the snapshot
    // they belong to is not held for the life of the watch once another replaces it.
    m_reconciliationFlow.start([db = m_space.db(), sessionId = m_space.sessionId(), prepared = std::move(prepared),
                                snapshotRefs = m_host.publishedSnapshot().refsById,
                                publication = m_host.publishedSnapshotPublication(),
                                serial = m_host.publishedSnapshot().serial,
                                admissionRevision](FlowSlot::Flow flow) mutable {
        return runWatch(flow, db, sessionId, std::move(prepared), std::move(snapshotRefs), publication, serial,
                        admissionRevision);
    });
}

WatchAndIngest::WatchStartRead WatchAndIngest::readWatchStart(const std::shared_ptr<DatabaseQueue> &db,
                                                              const QString &sessionId,
                                                              const std::optional<WatchPreparation> &prepared,
                                                              const QHash<QString, FileRefRecord> &snapshotRefs,
                                                              qint64 snapshotPublication, quint64 snapshotSerial)
{
    SessionStore store(db);
    WatchStartRead read;
    try {
        read.record = store.session(sessionId);
    } catch (...) {
        logCaught(); // watched over the references alone; the walk of the sources is left out
    }
    const QStringList &sourcePaths = read.record ? read.record->sourcePaths : QStringList();
    // The set-up read with the canvas stands while nothing was written since.
    const bool reusable = prepared && prepared->sourcePaths == sourcePaths && prepared->stamp
        && DatabaseStamp::read(*db) == prepared->stamp;
    if (reusable) {
        read.refs.assign(prepared->refs.cbegin(), prepared->refs.cend());
        read.plan = prepared->plan;
    } else {
        try {
            read.refs = store.refsForCards(sessionId);
        } catch (...) {
            logCaught();
        }
        read.plan = WatchScope::computeWatchPaths(sourcePaths, currentPaths(read.refs));
    }
    auto admission = std::make_shared<WatchAdmission>();
    try {
        admission->load(db, sessionId);
        admission->noteSnapshotRefs(snapshotRefs, snapshotPublication, snapshotSerial);
        read.admission = std::move(admission);
    } catch (...) {
        logCaught(); // the first batch reads the decisions itself
    }
    return read;
}

QCoro::Task<void> WatchAndIngest::runWatch(FlowSlot::Flow flow, std::shared_ptr<DatabaseQueue> db, QString sessionId,
                                           std::optional<WatchPreparation> prepared,
                                           QHash<QString, FileRefRecord> snapshotRefs, qint64 snapshotPublication,
                                           quint64 snapshotSerial, quint64 admissionRevision)
{
    auto reading = flow.run(watchUtilityPool(), [db, sessionId, prepared = std::move(prepared),
                                                 snapshotRefs = std::move(snapshotRefs), snapshotPublication,
                                                 snapshotSerial] {
        try {
            return readWatchStart(db, sessionId, prepared, snapshotRefs, snapshotPublication, snapshotSerial);
        } catch (...) {
            logCaught();
            return WatchStartRead();
        }
    });
    std::optional<WatchStartRead> read = co_await reading;
    std::vector<FileRefRecord> refs;
    {
        const auto self = flow.resume<WatchAndIngest>();
        if (!read || !self)
            co_return;
        self->m_watchStartReading = false;
        // Dropped when anything was noted or invalidated since the read began: the first batch reads afresh then.
        if (read->admission)
            self->watchAdmission().adopt(*read->admission, admissionRevision);
        // A watch asked for before an archive goes on, as one running then does.
        self->refilterPendingNewFiles();
        const QStringList sourcePaths = read->record ? read->record->sourcePaths : QStringList();
        self->installWatcher(read->refs, sourcePaths, read->plan, flow.generation());
        if (read->record)
            self->kickBackfillScan(flow.generation(), *read->record);
        refs = std::move(read->refs);
    }
    // The start-up reconciliation of the references the watcher watches over.
    auto reconciling = runReconciliation(flow, std::move(refs), db);
    co_await reconciling;
}

void WatchAndIngest::installWatcher(const std::vector<FileRefRecord> &refs, std::optional<QStringList> sourcePaths,
                                    std::optional<WatchScope::WatchPlan> preparedPlan, qint64 generation)
{
    assertGuiThread();
    if (m_watcher)
        return;
    if (!sourcePaths) {
        sourcePaths.emplace();
        try {
            *sourcePaths = m_space.sessionStore().session(m_space.sessionId()).sourcePaths;
        } catch (...) {
            logCaught();
        }
    }
    setNormalizedSourceRootsCache(normalizedRoots(*sourcePaths));
    const WatchScope::WatchPlan plan =
        preparedPlan ? *preparedPlan : WatchScope::computeWatchPaths(*sourcePaths, currentPaths(refs));
    if (!plan.skipped.isEmpty())
        qCInfo(lcCoordinator).noquote() << QStringLiteral("[QXT-47] watcher 卷根防护跳过 %1 个过宽父目录：%2")
                                               .arg(plan.skipped.size())
                                               .arg(plan.skipped.join(QStringLiteral(", ")));
    if (plan.watchPaths.isEmpty())
        return;

    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QString sessionId = m_space.sessionId();
    const auto inFlight = m_batchesInFlight;
    const std::weak_ptr<WatchAndIngest> weak = m_self;
    // New files are offered only while the watch this watcher belongs to runs: a stopped watcher's stream may still
    // deliver a batch, and a later start finds those files with its own walk.

    FSEventsWatcher::Options options = m_space.services().watchStreamOptions;
    // The watcher marks as own exactly what this space's engine and flows recorded.
    options.ownOperations = m_space.services().ownFileOperations;
    auto watcher = std::make_shared<SessionWatcher>(
        db, sessionId, *sourcePaths, plan.watchPaths,
        [db, sessionId] {
            try {
                return SessionStore(db).refsForCards(sessionId);
            } catch (...) {
                logCaught();
                return std::vector<FileRefRecord>();
            }
        },
        [db, sessionId] {
            try {
                return SessionStore(db).ignoredNewFilePaths(sessionId);
            } catch (...) {
                logCaught();
                return QSet<QString>();
            }
        },
        [db, sessionId] {
            try {
                return SessionStore(db).ignoredDirectories(sessionId);
            } catch (...) {
                logCaught();
                return QSet<QString>();
            }
        },
        // Called on the watcher's thread: resolves the new files' paths (a disk look-up each) and hands the batch to
        // the GUI thread.
        [weak, inFlight, generation](const std::vector<SessionWatcher::Change> &batch) {
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return;
            std::vector<QStringList> normalized(batch.size());
            for (size_t i = 0; i < batch.size(); ++i) {
                if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&batch[i])) {
                    normalized[i].reserve(detected->paths.size());
                    for (const QString &path : detected->paths)
                        normalized[i].append(normalizePath(path));
                }
            }
            inFlight->fetch_add(1);
            QMetaObject::invokeMethod(
                app,
                [weak, inFlight, generation, batch, normalized] {
                    if (const auto self = weak.lock())
                        self->takeWatcherBatch(batch, normalized,
                                               self->m_reconciliationFlow.generation() == generation);
                    inFlight->fetch_sub(1);
                },
                Qt::QueuedConnection);
        },
        options);
    setWatcher(watcher);

    // Installing the watches reads whole trees: off the GUI thread, in order with the stops. The start runs to its
    // end even when the watch stops meanwhile: the stop is queued behind it.
    m_watcherStartFlow.start([watcher](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto starting = flow.run(watcherActorPool(), [watcher] { watcher->start(); }, FlowSlot::Resume::WhileOwnerLives);
        co_await starting;
    });
}

void WatchAndIngest::takeWatcherBatch(const std::vector<SessionWatcher::Change> &batch,
                                      const std::vector<QStringList> &normalized, bool currentWatch)
{
    assertGuiThread();
    const WatchPhaseTimer timer("batch (whole)");
    // In batch order: new files with their resolved paths, everything else as `handleChanges`.
    std::vector<SessionWatcher::Change> others;
    const auto flush = [&] {
        if (!others.empty())
            handleChanges(std::exchange(others, {}));
    };
    try {
        for (size_t i = 0; i < batch.size(); ++i) {
            if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&batch[i])) {
                flush();
                if (currentWatch)
                    admitNewFilePaths(detected->paths, normalized[i]);
            } else {
                others.push_back(batch[i]);
            }
        }
        flush();
    } catch (...) {
        logCaught();
    }
}

void WatchAndIngest::stopWatching(bool cancelHistoryRestore)
{
    assertGuiThread();
    if (cancelHistoryRestore) {
        m_history.cancelPendingHistoryRestore();
        abandonInFlightIngest();
    }
    // The watch ends: its reconciliation is cancelled and the generation moves on.
    m_reconciliationFlow.cancel();
    m_watchStartReading = false;
    m_backfillScanFlow.cancel();
    setNewFileScanTruncated(false);
    m_watcherStartFlow.cancel();
    if (std::shared_ptr<SessionWatcher> watcher = std::exchange(m_watcher, nullptr)) {
        notify(Field::watcher);
        stopWatcherLater(this, std::move(watcher), [] {});
    }
}

void WatchAndIngest::restartWatching()
{
    assertGuiThread();
    // A start whose set-up is still being read may have read it before the change: it starts over too.
    if (!m_watcher && !m_watchStartReading)
        return;
    stopWatching(false);
    startWatching();
}

void WatchAndIngest::sourceConfigurationDidChange()
{
    stopWatching(false);
    startWatching();
}

void WatchAndIngest::externalFileReferencesDidChange(const QSet<QString> &refIds)
{
    assertGuiThread();
    if (refIds.isEmpty())
        return;
    m_host.filesChangedOnDisk();
    // Read off the GUI thread, as the snapshot after the watcher's own changes is; the view redraws the invalidated
    // references' thumbnails with it once it is in. A burst of changes shares one read, and a space closed or left
    // meanwhile (its coordinator released) publishes nothing.
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    reload.invalidatedRefIds = refIds;
    m_host.requestSnapshotReload(std::move(reload));
    restartWatching();
}

// Back-fill scan ---------------------------------------------------------------------------------------------------

void WatchAndIngest::kickBackfillScan(qint64 generation, const SessionRecord &record)
{
    assertGuiThread();
    m_backfillScanFlow.cancel();
    setNewFileScanTruncated(false);
    if (record.sourcePaths.isEmpty())
        return;

    // The walk starts once the watcher has started, so nothing falls between the walk and the events.
    QFuture<void> watcherStarted = m_watcherStartFlow.finished();
    m_backfillScanFlow.start([db = m_space.db(), sessionId = m_space.sessionId(), record,
                              entryCap = int(m_backfillScanEntryCap), generation,
                              watcherStarted](FlowSlot::Flow flow) -> QCoro::Task<void> {
        const auto currentWatch = [&] {
            const auto self = flow.resume<WatchAndIngest>();
            return self && self->m_reconciliationFlow.generation() == generation ? self : nullptr;
        };
        auto starting = flow.until(watcherStarted);
        const std::optional<FlowSlot::Done> started = co_await starting;
        if (!started || !currentWatch())
            co_return;
        auto walking = flow.run(watchUtilityPool(), [db, sessionId, record, entryCap, stop = flow.stopToken()] {
            return runBackfillJob(db, sessionId, record.sourcePaths, record.sourceFileTypes, entryCap, stop);
        });
        const std::optional<BackfillOutcome> outcome = co_await walking;
        const auto self = currentWatch();
        if (!outcome || !self)
            co_return;
        if (!outcome->scan.newPaths.isEmpty())
            self->admitNewFilePaths(outcome->scan.newPaths, outcome->scan.newPaths);
        self->setNewFileScanTruncated(outcome->scan.truncated);
        self->m_backfillScanFlow.release(flow);
    });
}

// Start-up reconciliation ------------------------------------------------------------------------------------------

QCoro::Task<void> WatchAndIngest::runReconciliation(FlowSlot::Flow flow, std::vector<FileRefRecord> refs,
                                                    std::shared_ptr<DatabaseQueue> db)
{
    // One round: reconcile off the GUI thread and publish; the first round installs the watcher again when a file
    // moved, and the fresh references are reconciled once more.
    for (bool mayReinstall : {true, false}) {
        auto reconciling = flow.run(watchUtilityPool(), [db, refs, stop = flow.stopToken()] {
            return FileRefDriftReconciler::reconcile(db, refs, {}, stop);
        });
        const std::optional<FileRefDriftReconciler::Result> result = co_await reconciling;
        {
            const auto self = flow.resume<WatchAndIngest>();
            if (!result || !self)
                co_return;
            self->publishExternalRefReconciliation(*result);
            if (!flow.isCurrent() || !mayReinstall || !needsReinstall(*result))
                co_return;
        }
        // The watched folders may be stale: stop this watcher, then watch over the fresh references.
        auto reinstalling = reinstallWatcher(flow);
        std::optional<std::vector<FileRefRecord>> fresh = co_await reinstalling;
        if (!fresh)
            co_return;
        refs = std::move(*fresh);
    }
}

QCoro::Task<std::optional<std::vector<FileRefRecord>>> WatchAndIngest::reinstallWatcher(FlowSlot::Flow flow)
{
    using Fresh = std::optional<std::vector<FileRefRecord>>;
    std::shared_ptr<SessionWatcher> old;
    {
        const auto self = flow.resume<WatchAndIngest>();
        if (!self)
            co_return Fresh();
        old = std::exchange(self->m_watcher, nullptr);
        if (old)
            self->notify(Field::watcher);
    }
    if (old) {
        // On the watcher's thread, after any start asked for earlier.
        auto stopping = flow.run(watcherActorPool(), [old] { old->stop(); });
        const std::optional<FlowSlot::Done> stopped = co_await stopping;
        if (!stopped)
            co_return Fresh();
    }
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    {
        const auto self = flow.resume<WatchAndIngest>();
        if (!self)
            co_return Fresh();
        if (const auto &betweenWatchers = self->m_space.services().betweenWatchers) {
            betweenWatchers();
            if (!flow.isCurrent())
                co_return Fresh();
        }
        db = self->m_space.db();
        sessionId = self->m_space.sessionId();
    }
    // The fresh references and the sources are read on a worker; no watcher runs meanwhile, and the walk that
    // follows the new one's start finds what arrived in between.
    auto reading = flow.run(watchUtilityPool(), [db, sessionId] {
        std::pair<std::vector<FileRefRecord>, std::optional<SessionRecord>> read;
        SessionStore store(db);
        try {
            read.first = store.refsForCards(sessionId);
        } catch (...) {
            logCaught();
        }
        try {
            read.second = store.session(sessionId);
        } catch (...) {
            logCaught();
        }
        return read;
    });
    auto read = co_await reading;
    QFuture<void> watcherStarted;
    std::vector<FileRefRecord> fresh;
    {
        const auto self = flow.resume<WatchAndIngest>();
        if (!read || !self)
            co_return Fresh();
        fresh = std::move(read->first);
        const QStringList sourcePaths = read->second ? read->second->sourcePaths : QStringList();
        self->installWatcher(fresh, sourcePaths, std::nullopt, flow.generation());
        // Files that arrived while no watcher ran (or whose events the old one still held) are found by walking the
        // sources again, as at a start.
        if (read->second)
            self->kickBackfillScan(flow.generation(), *read->second);
        watcherStarted = self->m_watcherStartFlow.finished();
    }
    auto starting = flow.until(watcherStarted);
    const std::optional<FlowSlot::Done> started = co_await starting;
    if (!started)
        co_return Fresh();
    co_return Fresh(std::move(fresh));
}

void WatchAndIngest::publishExternalRefReconciliation(const FileRefDriftReconciler::Result &result)
{
    assertGuiThread();
    m_host.filesChangedOnDisk();
    if (!result.failures.isEmpty()) {
        QStringList listed;
        for (const FileRefDriftReconciler::Failure &failure : result.failures)
            listed.append(failure.refId + QStringLiteral(": ") + failure.reason);
        qCWarning(lcCoordinator).noquote() << QStringLiteral("[QXT-169] %1 个文件引用核验失败（保留执行期最终守卫）：%2")
                                                  .arg(result.failures.size())
                                                  .arg(listed.join(QStringLiteral(" | ")));
    }
    if (result.changes.isEmpty())
        return;
    std::vector<SessionWatcher::Change> changes;
    changes.reserve(size_t(result.changes.size()));
    for (const FileRefDriftReconciler::Change &change : result.changes)
        changes.push_back(SessionWatcher::RefChanged{change.refId, change.outcome});
    handleChanges(changes);
}

// Batches ----------------------------------------------------------------------------------------------------------

void WatchAndIngest::handleChanges(const std::vector<SessionWatcher::Change> &changes)
{
    assertGuiThread();
    const WatchPhaseTimer timer("batch: changes");
    if (deferUntilIngestPlacement([weak = m_self, changes] {
            if (const auto self = weak.lock())
                self->handleChanges(changes);
        }))
        return;
    if (m_gate.isArchived())
        return;

    QSet<QString> changedRefIds;
    QStringList followedPaths;
    bool anyRefChanged = false;
    for (const SessionWatcher::Change &change : changes) {
        if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&change)) {
            QStringList normalized;
            normalized.reserve(detected->paths.size());
            for (const QString &path : detected->paths)
                normalized.append(normalizePath(path));
            admitNewFilePaths(detected->paths, normalized);
        } else if (const auto *gone = std::get_if<SessionWatcher::EntriesGone>(&change)) {
            withdrawGoneEntries(*gone);
        } else if (std::holds_alternative<SessionWatcher::FileFactsInvalidated>(change)) {
            m_host.filesChangedOnDisk();
        } else if (const auto *refChanged = std::get_if<SessionWatcher::RefChanged>(&change)) {
            const auto kind = refChanged->outcome.kind();
            if (kind == FileRefStore::RefreshOutcome::Kind::Relocated) {
                changedRefIds.insert(refChanged->refId);
                // The admission follows the reference to its new path without reading the space again.
                if (m_watchAdmission)
                    m_watchAdmission->noteRef(refChanged->refId, refChanged->outcome.path());
                // A walk that ran before the move was followed may have offered the new path: it is a card's file.
                if (m_pendingNewFilePaths.contains(refChanged->outcome.path()))
                    followedPaths.append(refChanged->outcome.path());
            } else if (kind == FileRefStore::RefreshOutcome::Kind::ContentChanged) {
                changedRefIds.insert(refChanged->refId);
            }
            anyRefChanged = true;
        }
    }
    removePending(followedPaths);
    if (!anyRefChanged)
        return;
    // Read off the GUI thread; a burst of batches shares one reload. The view redraws the thumbnails of the changed
    // references with the snapshot, and their groups are laid out again once it is in.
    SnapshotReloadRequest reload;
    reload.reason = RebuildReason::SearchSetMayChange;
    reload.invalidatedRefIds = changedRefIds;
    reload.reflowRefIds = changedRefIds;
    m_host.requestSnapshotReload(std::move(reload));
}

// Admission --------------------------------------------------------------------------------------------------------

void WatchAndIngest::admitNewFilePaths(const QStringList &rawPaths, const QStringList &normalizedPaths)
{
    assertGuiThread();
    Q_ASSERT(rawPaths.size() == normalizedPaths.size());
    if (deferUntilIngestPlacement([weak = m_self, rawPaths, normalizedPaths] {
            if (const auto self = weak.lock())
                self->admitNewFilePaths(rawPaths, normalizedPaths);
        }))
        return;
    if (m_gate.isArchived())
        return;
    QStringList raws;
    QStringList normals;
    for (qsizetype i = 0; i < rawPaths.size() && i < normalizedPaths.size(); ++i) {
        if (m_pendingNewFilePaths.contains(rawPaths[i]))
            continue;
        raws.append(rawPaths[i]);
        normals.append(normalizedPaths[i]);
    }
    if (raws.isEmpty())
        return;
    const QStringList admitted = filterNewFilePathsAgainstCurrentDecisions(normals);
    const WatchPhaseTimer timer("admit: pending set");
    const QSet<QString> admittedSet(admitted.cbegin(), admitted.cend());
    if (admittedSet.isEmpty())
        return;
    // Taken, not copied: a copy of a large pending set on every batch would cost as much as the batch itself.
    StringSet pending = std::exchange(m_pendingNewFilePaths, {});
    const qsizetype before = pending.size();
    for (qsizetype i = 0; i < raws.size(); ++i) {
        if (!admittedSet.contains(normals[i]))
            continue;
        pending.insert(raws[i]);
        m_normalizedPendingPathCache.insert(raws[i], normals[i]);
    }
    if (pending.size() == before) {
        m_pendingNewFilePaths = std::move(pending);
        return;
    }
    setPendingNewFilePaths(pending);
    setNewFileArrivalGeneration(m_newFileArrivalGeneration + 1);
    // A merge of these files places them clear of what the canvas shows: that is measured now, off this thread.
    prepareContentFramesAhead();
}

QStringList WatchAndIngest::filterNewFilePathsAgainstCurrentDecisions(const QStringList &normalizedPaths)
{
    assertGuiThread();
    if (normalizedPaths.isEmpty())
        return {};
    WatchAdmission &admission = watchAdmission();
    if (!admission.isLoaded()) {
        const WatchPhaseTimer timer("admit: decisions load");
        try {
            admission.load(m_space.db(), m_space.sessionId());
        } catch (...) {
            logCaught();
            return {};
        }
    }
    const WatchPhaseTimer timer("admit: snapshot refs and filter");
    // Cards placed by any flow since the load are on the snapshot: their files count as known.
    admission.noteSnapshot(m_host.publishedSnapshot(), m_host.publishedSnapshotPublication());
    return admission.filter(normalizedPaths);
}

void WatchAndIngest::snapshotPublished()
{
    assertGuiThread();
    // An unloaded state reads everything at its load; one created here would only be loaded by the next batch.
    if (m_watchAdmission && m_watchAdmission->isLoaded())
        m_watchAdmission->followPublishedSnapshot(m_host.publishedSnapshot(), m_host.publishedSnapshotPublication());
}

void WatchAndIngest::refilterPendingNewFiles()
{
    assertGuiThread();
    if (m_pendingNewFilePaths.isEmpty())
        return;
    QStringList raws;
    QStringList normals;
    for (const QString &raw : m_pendingNewFilePaths) {
        raws.append(raw);
        normals.append(m_normalizedPendingPathCache.value(raw, normalizePath(raw)));
    }
    const QStringList kept = filterNewFilePathsAgainstCurrentDecisions(normals);
    const QSet<QString> keptSet(kept.cbegin(), kept.cend());
    QStringList dropped;
    for (qsizetype i = 0; i < raws.size(); ++i) {
        if (!keptSet.contains(normals[i]))
            dropped.append(raws[i]);
    }
    removePending(dropped);
}

void WatchAndIngest::withdrawGoneEntries(const SessionWatcher::EntriesGone &gone)
{
    assertGuiThread();
    if (m_pendingNewFilePaths.isEmpty())
        return;
    const WatchPhaseTimer timer("pending: withdraw gone");
    // Offers are kept under the paths the events or the walk gave, and compared normalised as well.
    QStringList withdrawn;
    for (const QString &file : gone.files) {
        if (m_pendingNewFilePaths.contains(file)) {
            withdrawn.append(file);
        } else if (const QString normalized = normalizePath(file); m_pendingNewFilePaths.contains(normalized)) {
            withdrawn.append(normalized);
        }
    }
    if (!gone.folders.isEmpty()) {
        QStringList prefixes;
        for (const QString &folder : gone.folders) {
            prefixes.append(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
            const QString normalized = normalizePath(folder);
            prefixes.append(normalized.endsWith(QLatin1Char('/')) ? normalized : normalized + QLatin1Char('/'));
        }
        for (const QString &raw : m_pendingNewFilePaths) {
            const auto cached = m_normalizedPendingPathCache.constFind(raw);
            const QString normalized = cached != m_normalizedPendingPathCache.constEnd() ? *cached : normalizePath(raw);
            for (const QString &prefix : std::as_const(prefixes)) {
                if (raw.startsWith(prefix) || normalized.startsWith(prefix)) {
                    withdrawn.append(raw);
                    break;
                }
            }
        }
    }
    removePending(withdrawn);
}

void WatchAndIngest::removePending(const QStringList &rawPaths)
{
    if (rawPaths.isEmpty())
        return;
    const WatchPhaseTimer timer("pending: remove");
    QStringList present;
    for (const QString &raw : rawPaths) {
        m_normalizedPendingPathCache.remove(raw);
        if (m_pendingNewFilePaths.contains(raw))
            present.append(raw);
    }
    if (present.isEmpty())
        return;
    if (present.size() >= m_pendingNewFilePaths.size()
        && QSet<QString>(present.cbegin(), present.cend()).size() == m_pendingNewFilePaths.size()) {
        setPendingNewFilePaths({}); // all of them, as after a large ingest: nothing to copy
        return;
    }
    // Taken, not copied: a copy of a large pending set for every removal cost as much as the removal. Some stay, so
    // the setter still sees a change.
    StringSet pending = std::exchange(m_pendingNewFilePaths, {});
    for (const QString &raw : present)
        pending.remove(raw);
    setPendingNewFilePaths(pending);
}

} // namespace zelvo
