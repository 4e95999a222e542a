#pragma once

// Folder watching of an open space and what comes of it: the watcher with its start-up scan and reconciliation, the
// new files it offers and their review (ignoring, reverting), merging them onto the canvas at once or through the
// background ingest, the start-up maintenance and back-fills, and archiving and reactivating the space.

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/group_frame_healer.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/fileref/session_watcher.h"
#include "kit/fileref/watch_scope.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class CanvasHistory;
class DatabaseQueue;
class EditGate;
class NativeMeta;
class SpaceContext;
class WatchAdmission;
struct SnapshotReloadRequest;

/// Lives on the GUI thread, owned by the coordinator of its space; every entry point asserts the thread. Publishes
/// its fields as the coordinator does: `fieldChanged` at once, one coalesced `changed` per event-loop turn.
class WatchAndIngest final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What watching and ingest need of the rest of the open space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;

        /// The database stamp the published snapshot was read at; none when unknown (a write raced its read).
        virtual std::optional<DatabaseStamp> publishedSnapshotStamp() const = 0;
        /// The number of the published snapshot: it moves on whenever another snapshot is published.
        virtual qint64 publishedSnapshotPublication() const = 0;
        /// Reloads the snapshot off the GUI thread and publishes it as a rebuild does once it is in.
        virtual void requestSnapshotReload(SnapshotReloadRequest request) = 0;
        /// A canvas view is attached; it shows the space's stored viewport.
        virtual bool isViewAttached() const = 0;
        /// The viewport the space stores, as its view link knows it (none when none or undecodable).
        virtual std::optional<CanvasViewport> storedViewport() const = 0;
        /// The size a card is drawn at.
        virtual QSizeF cardRenderSize(const CardRecord &card) const = 0;
        /// Files changed on disk: their pictures and details are read again.
        virtual void filesChangedOnDisk() = 0;
        /// New loose cards stand on the canvas; the relocation may take them into groups later.
        virtual void looseCardsPlaced(const QStringList &cardIds) = 0;
        /// The space's files changed (new files were ingested): their relations are found again in the background.
        virtual void scheduleRelationScan() = 0;
        /// The space is archived now: what only an editable space shows closes (the undo hint, the stack browse).
        virtual void spaceArchived() = 0;
        /// Shows the outcome of a command that failed.
        virtual void showCommandFeedback(const QString &message, const QString &detail) = 0;
    };

    WatchAndIngest(const SpaceContext &space, EditGate &gate, CanvasHistory &history, Host &host,
                   QObject *parent = nullptr);
    ~WatchAndIngest() override;

    /// The pointer continuations and flows hold: it shares the owner's count, so it expires when the owner is
    /// released. Set once, before anything starts.
    void setSelf(std::weak_ptr<WatchAndIngest> self);

    // Fields ------------------------------------------------------------------------------------------------------

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD

    /// Whether writes of the field notify observers.
    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Watching ------------------------------------------------------------------------------------------------------

    /// The watch set-up of a space read ahead, off the GUI thread; nothing when the space's record cannot be read.
    static std::optional<WatchPreparation> prepareWatch(const std::shared_ptr<DatabaseQueue> &db,
                                                        const QString &sessionId);
    /// Takes the watch set-up prepared with the space's canvas; the first start uses it while it is current.
    void adoptPreparedWatch(std::optional<WatchPreparation> prepared);
    /// Installs the space's folder watcher once (not in an archived space), then scans and reconciles.
    void startWatching();
    /// A start's set-up is being read on a worker; the watcher is installed once it is in.
    bool isStartingWatch() const { return m_watchStartReading; }
    /// Stops watching; `cancelHistoryRestore` also drops a queued history restore and abandons a running ingest.
    void stopWatching(bool cancelHistoryRestore);
    /// Starts a running watch over, so that it sees files that came back or references that changed; nothing while
    /// nothing is watched.
    void restartWatching();
    void sourceConfigurationDidChange();
    /// References were changed elsewhere (by the shelf): their pictures and details are read again, the snapshot is
    /// read again on a worker and shown with their thumbnails redrawn, and a running watch starts over.
    void externalFileReferencesDidChange(const QSet<QString> &refIds);
    /// Applies one batch of watcher changes (deferred while ingested cards are being placed).
    void handleChanges(const std::vector<SessionWatcher::Change> &changes);
    void publishExternalRefReconciliation(const FileRefDriftReconciler::Result &result);
    /// The admissible ones among normalized paths, in input order; empty (logged) when the decisions cannot be read.
    QStringList filterNewFilePathsAgainstCurrentDecisions(const QStringList &normalizedPaths);
    /// A snapshot was just published: the admission decisions, when loaded, take in the references it added from its
    /// changes, so that the next batch does not walk every reference of the space.
    void snapshotPublished();
    /// The flow of the walk of the source folders that finds files which arrived while nothing watched.
    const FlowSlot &backfillScanFlow() const { return m_backfillScanFlow; }
    /// Watcher batches handed over and not yet handled, plus running scans, reconciliations, starts, merges and ingests.
    bool hasPendingWork() const;

    // New files onto the canvas ----------------------------------------------------------------------------------

    static constexpr int asyncIngestThreshold = 200;
    /// Cards for the references that have none yet, in masonry columns at `origin`; the new card ids in layout order.
    /// With `clearOf`, a block (with a group's margins around it) that would cover any of those frames goes to the
    /// free spot below them instead.
    QStringList placeIngestedRefs(const std::vector<FileRefRecord> &refs, QPointF origin, bool looseLayout,
                                  const QList<QRectF> &clearOf = {});
    /// What stands on the published canvas: the frames of its groups and of its loose cards.
    QList<QRectF> canvasContentFrames() const;
    /// Has the frames of `canvasContentFrames` made on a worker for the published snapshot while files wait to be
    /// merged, so that a merge finds them made instead of measuring every card of a large space in its own turn.
    void prepareContentFramesAhead();
    /// Whether frames made ahead for the published snapshot are in.
    bool hasContentFramesAhead() const;
    void schedulePostIngestWork(const QStringList &refIds);
    /// What `placeIngestedRefs` does besides the writes, for references whose cards were written elsewhere (off the
    /// GUI thread): the watcher learns the files when new cards were placed, and the post-ingest work follows.
    void notePlacedRefs(const std::vector<FileRefRecord> &refs, bool cardsPlaced);
    /// The flow of the metadata back-fill that follows an ingest.
    const FlowSlot &nativeMetaBackfillFlow() const { return m_nativeMetaBackfillFlow; }
    /// The estimated height of an ingested card 162 points wide.
    static double ingestCardHeightEstimate(std::optional<double> aspectRatio);
    void mergeNewFiles();
    void mergeNewFiles(const QStringList &paths);
    void mergeNewFilesAsGroup(const QStringList &paths, const QString &directory);
    std::optional<QString> directoryGroupName(const QString &directory, const std::optional<QString> &containing);
    /// The canvas point under the view point (76, 80).
    QPointF visibleOrigin() const;
    bool canBeginIngest() const;
    /// A merge of a few files is being written on its worker (it lands on a later turn).
    bool isMergeWriting() const { return m_immediateMergeFlow.isRunning(); }
    void cancelIngest();
    QCoro::Task<void> awaitAcceptedIngestPlacement();
    /// Runs `action` after the placement in flight unless the ingest is abandoned meanwhile; false (nothing
    /// deferred) when no placement runs. Deferred actions run in the order they were deferred.
    bool deferUntilIngestPlacement(std::function<void()> action);
    /// Gives up a running background ingest: newer generation, progress cleared, the task cancelled unless its
    /// placement on the canvas is already running.
    void abandonInFlightIngest();
    /// The flow of the background ingest: its task, and a generation that moves on when an ingest begins or is
    /// given up (tests start stand-in flows on it).
    FlowSlot &ingestFlow() { return m_ingestFlow; }
    const FlowSlot &ingestFlow() const { return m_ingestFlow; }

    // New-file review ---------------------------------------------------------------------------------------------

    void ignoreNewFile(const QString &path);
    void ignoreNewFiles(const QStringList &paths);
    void ignoreAllNewFiles();
    void ignoreDirectory(const QString &path);
    void revertLastIgnore();
    void clearLastIgnoreOutcome();
    int pendingNewFileCount(const QString &directory) const;
    bool newFileToastVisible() const;
    void dismissNewFileToast();
    /// The review scene of the inspector is asked for; the inspector clears the request once it shows it.
    void requestReviewScene();
    void clearReviewSceneRequest();

    // Start-up maintenance and native metadata ----------------------------------------------------------------------

    /// The heal of a space opened from a canvas read ahead: `plan`, made off the GUI thread from rows read at
    /// `stamp`, is written on a worker while the database is still at `stamp`, and a reload on a worker publishes
    /// it. When something was written since, the heal is made anew as `healStaleGroupFramesOffGuiThread` makes it.
    void healPlannedGroupFrames(GroupFrameHealer::Plan plan, DatabaseStamp stamp);
    /// The heal of a space opened without a plan made ahead, with no database work on the GUI thread: the rows are
    /// read, the heal planned against the published snapshot and written on a worker, and a reload on a worker
    /// publishes it. It is written only while nothing was written since the published snapshot was read; when
    /// something was (an edit), the snapshot is read again and the heal planned anew, `staleHealAttempts` times at
    /// most. A failure leaves the frames as they were.
    void healStaleGroupFramesOffGuiThread();
    static constexpr int staleHealAttempts = 4;
    /// Starts `backfillImageAspects` without awaiting it; its result is dropped once the space is released.
    void startImageAspectBackfill();
    /// Fills missing aspect ratios of the space's images off the GUI thread; when it filled any, the snapshot is read
    /// again on a worker and shown.
    QCoro::Task<int> backfillImageAspects();
    /// Extracts missing native metadata of the files; 0 in an archived space or on failure.
    QCoro::Task<int> backfillNativeMeta(QStringList refIds);
    /// The file's native metadata, extracted on first demand (never in an archived space).
    QCoro::Task<std::optional<NativeMeta>> nativeMeta(QString refId);

    // Archive -------------------------------------------------------------------------------------------------------

    /// Archives the open space: it reads as archived at once (nothing is edited or placed meanwhile) while the status
    /// is written on a worker; once stored, the canvas history is cleared. A failed write makes it active again with
    /// its history and shows a notice. During a placement of new files the archive waits for its end. True when this
    /// call archived the space; false when it failed, was deferred, found it archived, or a reactivation came first
    /// (the store then follows the reactivation).
    QCoro::Task<bool> archiveCurrentSession();
    /// Makes the space active again: the stored status is written on a worker, then (for a space that was archived)
    /// the flag and the folder watch follow on the GUI thread, unless the space was archived again meanwhile (the
    /// later archive stands). False, with nothing changed, when the write failed, the controller went, or an archive
    /// overtook it.
    QCoro::Task<bool> reactivateCurrentSessionOffGuiThread();
    /// The rest of a reactivation whose stored status was written elsewhere (on a worker): the flag and the folder
    /// watch of a space that was archived; nothing for an active one.
    void reactivateInPlace();

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::WatchAndIngest::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
    /// The GUI thread's part of an archive once its write came back (`failure` holds the error's text).
    bool finishArchive(qint64 generation, const std::optional<QString> &failure);
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(WatchAndIngest)

    // Watching.
    WatchAdmission &watchAdmission();
    /// What a start of watching reads on a worker: the space's record (none when unreadable), the references its
    /// cards show, the watch plan over them, and the admission's decisions (none when unreadable).
    struct WatchStartRead
    {
        std::optional<SessionRecord> record;
        std::vector<FileRefRecord> refs;
        WatchScope::WatchPlan plan;
        std::shared_ptr<WatchAdmission> admission;
    };
    /// Worker-safe. The prepared set-up stands in for the references and the plan while nothing was written since it
    /// was read and the sources are the same.
    static WatchStartRead readWatchStart(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                         const std::optional<WatchPreparation> &prepared,
                                         const QHash<QString, FileRefRecord> &snapshotRefs,
                                         qint64 snapshotPublication, quint64 snapshotSerial);
    /// A watch: its set-up read on a worker, then the watcher, the walk of the sources and the reconciliation.
    static QCoro::Task<void> runWatch(FlowSlot::Flow flow, std::shared_ptr<DatabaseQueue> db, QString sessionId,
                                      std::optional<WatchPreparation> prepared,
                                      QHash<QString, FileRefRecord> snapshotRefs, qint64 snapshotPublication,
                                      quint64 snapshotSerial, quint64 admissionRevision);
    /// Installs the watcher of the watch whose generation is `generation`.
    void installWatcher(const std::vector<FileRefRecord> &refs, std::optional<QStringList> sourcePaths,
                        std::optional<WatchScope::WatchPlan> preparedPlan, qint64 generation);
    /// Hands a watcher's batch, its new files' paths resolved on the watcher's thread, to the GUI thread.
    void takeWatcherBatch(const std::vector<SessionWatcher::Change> &batch, const std::vector<QStringList> &normalized,
                          bool currentWatch);
    void kickBackfillScan(qint64 generation, const SessionRecord &record);
    /// The start-up reconciliation of a watch: its rounds, and the watcher installed again when a file moved.
    static QCoro::Task<void> runReconciliation(FlowSlot::Flow flow, std::vector<FileRefRecord> refs,
                                               std::shared_ptr<DatabaseQueue> db);
    /// Stops the watcher that watched over stale references and installs one over the fresh ones; the fresh
    /// references, or nothing when the watch ended meanwhile.
    static QCoro::Task<std::optional<std::vector<FileRefRecord>>> reinstallWatcher(FlowSlot::Flow flow);
    void admitNewFilePaths(const QStringList &rawPaths, const QStringList &normalizedPaths);
    void refilterPendingNewFiles();
    void removePending(const QStringList &rawPaths);
    /// Takes back the offers of files that are gone from their paths, and of everything below folders that are.
    void withdrawGoneEntries(const SessionWatcher::EntriesGone &gone);
    bool isPendingPath(const QString &rawPath, const QString &normalizedDirectory) const;

    // Merging and the background ingest.
    /// What the worker of a merge of a few files wrote: the files' references and cards in one transaction.
    struct MergeWritten;
    /// Merges a few pending files at once: their references and cards are written on the canvas edits' worker while
    /// the edit gate holds other edits back; the GUI thread then notes the step and has the canvas read again.
    void beginImmediateMerge(const QStringList &targets, const std::optional<QString> &groupName);
    /// The worker's part, on the canvas edits' worker: the files staged (their stats taken), then in one transaction
    /// their references, and cards for those that have none in the space yet. `content` gives the frames the new
    /// block must keep clear of (made ahead, or measured there). Throws nothing.
    static MergeWritten writeMergedFiles(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                         QStringList targets, QPointF origin, bool looseLayout,
                                         const std::function<QList<QRectF>()> &content);
    void finishImmediateMerge(const MergeWritten &written, const std::optional<QString> &groupName);
    void beginAsyncIngest(const QStringList &targets, const std::optional<QString> &groupName);
    /// The phases of a background ingest: reading, then placing, then showing the placed cards.
    struct AsyncIngest;
    static QCoro::Task<void> runAsyncIngest(FlowSlot::Flow flow, std::shared_ptr<AsyncIngest> ingest);
    /// After the reading: false when the ingest ends without placing (its state cleared).
    bool prepareIngestPlacement(const FlowSlot::Flow &flow, AsyncIngest &ingest);
    /// After the placement: its step, then the reload that shows the cards; completes once that is in. Nothing when
    /// the placement failed.
    std::optional<QFuture<void>> publishIngestPlacement(const FlowSlot::Flow &flow, const AsyncIngest &ingest);
    /// The end of every ingest that reached the placement: a pending archive, then the state cleared.
    void endPlacedIngest(const FlowSlot::Flow &flow);
    void publishIngestReadingProgress(int done, const QString &currentPath, qint64 generation);
    void finishMergeNewFiles(const QStringList &targets, const QStringList &newCardIds);
    void finishMergeNewFilesAsGroup(const QStringList &targets, const QStringList &newCardIds,
                                    const QString &groupName);
    /// The last step of a folder merge, once the snapshot shows its cards: the group around them, one undo step.
    void groupMergedCards(const QStringList &newCardIds, const QString &groupName);

    // Review.
    void recordIgnore(const QSet<QString> &files, const QSet<QString> &directories,
                      const QSet<QString> &coveredPreexisting);


    // Start-up maintenance.
    void reloadAfterAspectBackfill();
    /// One try of `healStaleGroupFramesOffGuiThread`; `attempt` counts from 1. With `planned`, the heal made from
    /// rows read at `plannedStamp` is written instead of one planned against the published snapshot.
    void healOffGuiThread(int attempt, std::optional<GroupFrameHealer::Plan> planned = std::nullopt,
                          std::optional<DatabaseStamp> plannedStamp = std::nullopt);
    /// Reads the snapshot again on a worker and tries the heal once more when it is in (unless that was the last
    /// try).
    void healAfterReload(int attempt);

    const SpaceContext &m_space;
    EditGate &m_gate;
    CanvasHistory &m_history;
    Host &m_host;
    std::weak_ptr<WatchAndIngest> m_self;

    std::shared_ptr<WatchAdmission> m_watchAdmission;
    /// Watcher batches and merged-group writes handed to the GUI thread and not yet handled.
    std::shared_ptr<std::atomic<int>> m_batchesInFlight = std::make_shared<std::atomic<int>>(0);
    /// The start-up reconciliation of the current watch. Its generation is the watch's: it moves on at every start
    /// and stop of watching, so a batch, scan or reconciliation of an older watch is dropped.
    FlowSlot m_reconciliationFlow;
    /// A start reads its set-up on a worker: no watcher yet, but the watch is under way.
    bool m_watchStartReading = false;
    /// The content frames made ahead, with the publication of the snapshot they were made from; and the
    /// publication they are being made for on a worker now (-1: none).
    std::optional<std::pair<qint64, QList<QRectF>>> m_contentFramesAhead;
    qint64 m_contentFramesAheadMaking = -1;
    /// The watcher's start (its watches installed on the watcher's thread); the back-fill scan waits for it.
    FlowSlot m_watcherStartFlow;
    FlowSlot m_backfillScanFlow;
    FlowSlot m_ingestFlow;
    FlowSlot m_nativeMetaBackfillFlow;
    FlowSlot m_imageAspectBackfillFlow;
    /// The write of a group of merged new files and its step; a newer merge leaves an older one to finish.
    FlowSlot m_mergedGroupFlow;
    /// The writes of a merge of a few files on the canvas edits' worker, and what follows them on the GUI thread.
    FlowSlot m_immediateMergeFlow;
    /// The heal of stale group frames planned and written on a worker.
    FlowSlot m_groupFrameHealFlow;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
