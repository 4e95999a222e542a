#pragma once

#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/group_layout_action.h"
#include "kit/canvas_model/new_file_kind.h"
#include "kit/coordinator/action_availability.h"
#include "kit/coordinator/canvas_edit_types.h"
#include "kit/coordinator/canvas_step.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/fileref/session_watcher.h"
#include "kit/history/operation_history_projection.h"
#include "kit/vocabulary/canvas_timeline_step.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/coordinator/prepared_workspace_canvas.h"
#include "kit/coordinator/selection_kind.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/coordinator/system_file_actions.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/fileref/session_watcher.h"
#include "kit/history/operation_history_projection.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/canvas_timeline_step.h"
// Related files, parking and attachment
#include "kit/relations/related_files_presentation.h"
#include "kit/relations/relation_store.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AgentDockState;
class CanvasViewDelegate;
class CanvasViewPort;
struct CanvasViewport;
struct BlockConfig;
struct BlockKindDescriptor;
struct CanvasSelectionDrop;
struct CardMovePlan;
struct CardReferencePlacement;
enum class CanonicalLanguage;
class ApplyEngine;
class ApplyRunner;
class Database;
class ShelfPlacementWriter;
class CanvasTimelineRestoreHooks;
struct PlanRecord;
class Clock;
class DatabaseQueue;
class FileRefStore;
class SafeFileOperations;
class SessionStore;
class NativeMeta;
class CanvasLayerService;
class CanvasPreparationLot;
class OwnFileOperations;

/// The controller of one open space. It loads and rebuilds the canvas snapshot, holds the selection, decides whether
/// edits are allowed now, and publishes every change of its fields: `fieldChanged` at once for each observed field
/// that changed, and one coalesced `changed` per event-loop turn. Lives on the GUI thread; every entry point asserts
/// that. Owned through `create`, whose shared pointer deletes it with `deleteLater`.
class SessionCoordinator final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the coordinator, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// The platform services and the time source a coordinator works with. Empty ones get the defaults.
    using Services = SpaceServices;

    /// Opens the space: loads (or adopts) the snapshot, reads the archive state and the landed timeline, heals stale
    /// group frames, and starts the back-fill of image aspect ratios. Never fails: failed reads degrade to defaults.
    static std::shared_ptr<SessionCoordinator> create(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                                                      const QDateTime &historyBaselineAt, Services services,
                                                      std::optional<PreparedWorkspaceCanvas> preparedCanvas = {});
    ~SessionCoordinator() override;

    // Fields ------------------------------------------------------------------------------------------------------

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD

    /// Whether writes of the field notify observers.
    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Identity and services -------------------------------------------------------------------------------------

    /// The database, the space, its services, stores and engine, shared by every part of the coordinator.
    const SpaceContext &context() const { return *m_context; }
    const std::shared_ptr<DatabaseQueue> &db() const { return m_context->db(); }
    const QString &sessionId() const { return m_context->sessionId(); }
    const QDateTime &historyBaselineAt() const { return m_context->historyBaselineAt(); }
    SessionStore &sessionStore() const { return m_context->sessionStore(); }
    FileRefStore &refStore() const { return m_context->refStore(); }
    ApplyEngine &applyEngine() const { return m_context->applyEngine(); }
    /// The thread every engine operation of the coordinator runs on; its `itemFinished` reports their progress.
    ApplyRunner &applyRunner() const { return m_context->applyRunner(); }
    /// An engine operation of the coordinator (undo, retry, rollback, revert) runs on the apply runner.
    bool isApplyRunning() const;
    const Services &services() const { return m_context->services(); }

    // Snapshot loading and rebuilding (kit/coordinator/core/snapshot_publisher.h) -----------------------------------

    /// The published snapshot, its stamp and revisions, and the rebuilds and reloads that publish a new one.
    SnapshotPublisher &publisher() { return *m_publisher; }
    const SnapshotPublisher &publisher() const { return *m_publisher; }
    // The publisher's fields under their former names.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    const Type &name() const { return m_publisher->name(); }
#include "kit/coordinator/core/snapshot_publisher_fields.h"
#undef ZELVO_FIELD

    /// Everything the canvas of the space shows. Never throws: a part whose read fails is empty.
    static CanvasSnapshot loadSnapshot(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
    {
        return SnapshotPublisher::loadSnapshot(db, sessionId);
    }
    /// The relation groups with a member among the cards' files, ordered by natural key. Never throws.
    static QList<RelationGroupWithMembers> loadRelationGroups(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QList<CardRecord> &cards)
    {
        return SnapshotPublisher::loadRelationGroups(db, cards);
    }

    /// Reloads the snapshot (or takes `preloadedSnapshot`), publishes it, and keeps the revisions, the calendar
    /// panel, the selection, the search and the attached canvas view in step. Deferred while ingested files are
    /// being placed.
    void rebuildSnapshot(RebuildReason reason, const QSet<QString> &invalidatedRefIds = {}, bool animate = false,
                         std::optional<CanvasSnapshot> preloadedSnapshot = {},
                         const PreparedCardLayers &preparedCardLayers = {});
    void refreshAfterExternalChange();

    /// The key under which the dock caches the default application of a file: "ext:" and the lower-cased
    /// extension, or for a file without one "path:", the path, "|" and the modification time ("-" when unknown).
    static QString appDockResolutionKey(const FileRefRecord &ref);

    // Selection (kit/coordinator/selection/selection.h) ------------------------------------------------------------

    /// What is selected in the space, and the operations that change it.
    Selection &selection() { return *m_selection; }
    const Selection &selection() const { return *m_selection; }
    // The selection's fields and operations under their former names, while callers move over to `selection()`.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    const Type &name() const { return m_selection->name(); }
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
    SelectionKind selectionKind() const { return m_selection->kind(); }
    QSet<QString> selectedGroupIds() const { return m_selection->selectedGroupIds(); }
    QHash<QString, QString> groupIdsOfSingleCardFiles() const { return m_selection->groupIdsOfSingleCardFiles(); }
    /// The space's name; the localized "空间" when its record cannot be read. Reads `spaceMetaRevision`.
    QString spaceName() const;
    void refreshSpaceMetadata();

    // Edit gate and language-change guard -----------------------------------------------------------------------

    /// Whether the space accepts changes now, and the facts it decides on.
    EditGate &editGate() const { return *m_editGate; }
    ActionAvailability orderChangeAvailability() const { return m_editGate->orderChangeAvailability(); }
    bool canCreateOrder() const { return m_editGate->canCreateOrder(); }
    std::optional<QString> orderChangeUnavailableReason() const { return m_editGate->orderChangeUnavailableReason(); }
    bool isArchived() const { return m_editGate->isArchived(); }
    bool isIngestPlacementInFlight() const { return m_editGate->isIngestPlacementInFlight(); }
    bool hasRenameOrOrganizeInFlight() const;
    bool isAuditDocked() const;
    /// Whether the AI content language may not be switched now: a file is being understood, or a coordinator of
    /// this database is busy with work that depends on the language.
    static bool hasLanguageChangeBlocker(const DatabaseQueue *db);
    /// Rebuilds every live coordinator of this database after a language switch.
    static void refreshAfterLanguageChange(const DatabaseQueue *db);
    /// How many files are being understood anywhere; set by the understanding service.
    static void setUnderstandingActivityCount(int count);

    // Callbacks and feedback ------------------------------------------------------------------------------------

    /// The shelf panel's drop zone near the screen point; the null rectangle when no shelf is installed.
    QRectF shelfDropZone(QPointF screenPoint) const;

    // Requests of the window and of the scripted player -----------------------------------------------------------

    /// The notice of a failed import was dismissed.
    void dismissExternalImportError() { setExternalImportError(std::nullopt); }
    /// The notice of a finished export was dismissed.
    void dismissRecentExportReport() { setRecentExportReport(std::nullopt); }
    /// The trash prompt was cancelled or its request withdrawn: no files wait to go to the trash.
    void withdrawTrashRequest()
    {
        setPendingTrashRequest(std::nullopt);
        setPendingTrashOtherSpaceCardCount(0);
    }
    /// The prompt to open files in a docked application was cancelled or its request withdrawn.
    void withdrawAppDockOpenRequest() { setPendingAppDockOpenRequest(std::nullopt); }
    /// The window hosts the calendar panel; every view attached from now on puts its panel there.
    void enableCalendarPanelHosting() { setCalendarPanelHostingEnabled(true); }

    // Start-up maintenance and native metadata (the watching controller's) ------------------------------------------

    QCoro::Task<int> backfillImageAspects() { return m_watching->backfillImageAspects(); }
    QCoro::Task<int> backfillNativeMeta(QStringList refIds)
    {
        return m_watching->backfillNativeMeta(std::move(refIds));
    }
    QCoro::Task<std::optional<NativeMeta>> nativeMeta(QString refId)
    {
        return m_watching->nativeMeta(std::move(refId));
    }
    void abandonInFlightIngest() { m_watching->abandonInFlightIngest(); }

    // Canvas history (kit/coordinator/core/canvas_history.h) --------------------------------------------------------

    /// The undo stack, its cursor, the restore queue and the step runner of the space.
    CanvasHistory &history() { return *m_history; }
    const CanvasHistory &history() const { return *m_history; }
    // The history's fields and operations under their former names, while callers move over to `history()`.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    const Type &name() const { return m_history->name(); }
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
    std::optional<CanvasUndoSnapshot> captureCanvasSnapshot(const QDateTime &now) const;
    void truncateCanvasRedoRegion();
    void cancelPendingHistoryRestore();
    static constexpr int maxCanvasUndoEntries = CanvasHistory::maxCanvasUndoEntries;
    QList<CanvasTimelineStep> canvasTimeline() const;
    std::optional<qsizetype> canvasTimelineCurrentIndex() const;
    qint64 requestedHistoryCursor() const;
    bool canUndoCanvasMutation() const;
    bool canRedoCanvasMutation() const;
    bool canMoveCanvasTimelineCursor(qint64 target) const;
    bool isOrderPreservingCanvasMutation(qint64 position) const;
    QCoro::Task<bool> moveCanvasTimelineCursor(qint64 target);
    QCoro::Task<bool> scrubCanvasTimeline(std::optional<qint64> stepIndex);
    void requestCanvasTimelineScrub(std::optional<qint64> stepIndex);
    void enqueueHistoryRestore(qint64 target);
    QCoro::Task<bool> redoCanvasMutation();
    /// One canvas step back; applied plans are undone by `undoLastApply`.
    QCoro::Task<bool> undoLastCanvasOrApply();
    bool canvasViewCanUndoCanvasMutation() const;
    bool canvasViewCanRedoCanvasMutation() const;
    bool canvasViewUndoCanvasMutation();
    bool canvasViewRedoCanvasMutation();
    bool restoreCanvasState(const CanvasUndoSnapshot &snapshot,
                            const std::vector<CanvasPlacementState> &placementSteps,
                            const std::function<void(Database &)> &extraWrites = {});
    std::optional<QString> crossSpaceReplayBlocker(qint64 target) const;
    std::vector<CanvasPlacementState> canvasPlacementSteps(qint64 target, const CanvasUndoSnapshot &destination) const;
    std::optional<CanvasPlacementState> composedCardPlacement(qint64 target,
                                                              const CanvasUndoSnapshot &destination) const;
    std::function<void(Database &)> crossSpaceExtraWrites(qint64 target) const;
    QCoro::Task<FileRefDriftReconciler::Result> reconcileExternalRefs(std::vector<FileRefRecord> refs);
    std::vector<FileRefRecord> fileRefs(const QSet<QString> &ids) const;
    static int removeFreshEmptyFile(const QString &path, qint64 device, qint64 inode, OwnFileOperations *own = nullptr)
    {
        return CanvasHistory::removeFreshEmptyFile(path, device, inode, own);
    }
    // (end of the history's former names)

    // Canvas history and applied plans together ---------------------------------------------------------------------

    /// The baseline, the canvas steps and the landed plan runs as one list. Reads the history and `landedTimeline`.
    OperationHistoryProjection operationHistory() const;
    /// A canvas step or an applied plan can be undone.
    bool canUndo() const;
    /// The applied plans of the space that can still be undone, oldest first; empty when the read fails.
    std::vector<PlanRecord> undoableApplyStack() const;
    // The engine operations below run on the apply runner, so the GUI thread never waits on the files. Each task
    // ends once the space's history and snapshot show the result; one that finds the runner busy does nothing.
    /// Undoes the newest applied plan that can still be undone and makes the space active again; none when nothing
    /// was done. A plan whose earlier undo stopped part-way has that undo plan retried instead.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoLastApply();
    /// Re-runs the failed and pending items of the newest plan of kind apply.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> retryFailed();
    /// Rolls the newest plan of kind apply back.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> rollback();
    /// Takes the last file move, copy or trash back.
    QCoro::Task<void> revertLastFileMove();
    /// Retries the last revert that left failures.
    QCoro::Task<void> retryLastRevert();
    void clearLastRevertFailure() { setLastRevertFailure(std::nullopt); }
    void clearLastFileMoveOutcome() { setLastFileMoveOutcome(std::nullopt); }
    // (end of canvas history and applied plans)


    // Canvas editing (kit/coordinator/editing/canvas_editing.h) ------------------------------------------------------

    /// Every edit of the canvas, each one recorded step, and the confirmations and group editor it asks for.
    CanvasEditing &editing() { return *m_editing; }
    const CanvasEditing &editing() const { return *m_editing; }
    /// The canvas's preview request: nothing while a compare overlay is open.
    void requestTogglePreview(const QSet<QString> &cardIds)
    {
        if (compareRefs().isEmpty())
            m_editing->toggleCardPreview(cardIds);
    }
    /// Shows the canvas hint for 3 seconds; a newer hint replaces it. A reason drops the detail.
    void showCanvasUndoHint(const QString &hint, const std::optional<ReportedError> &reason = {},
                            const std::optional<QString> &detail = {});

    // Selection reports and drags out of the canvas.
    void canvasViewDidChangeSelection(const QSet<QString> &cardIds)
    {
        m_selection->canvasViewDidChangeSelection(cardIds);
    }
    void canvasViewDidChangeSelection(const QSet<QString> &cardIds, const QSet<QString> &groupIds)
    {
        m_selection->canvasViewDidChangeSelection(cardIds, groupIds);
    }
    void canvasViewDidSelectGroup(const QString &groupId) { m_selection->canvasViewDidSelectGroup(groupId); }
    void adoptGroupSelection(const QString &groupId) { m_selection->adoptGroupSelection(groupId); }
    std::optional<QSet<QString>> selectedGroupMemberCardIds() const
    {
        return m_selection->selectedGroupMemberCardIds();
    }
    void canvasViewDidChangeDraggingOut(bool draggingOut, std::optional<QPointF> screenPoint = std::nullopt);
    void toggleShowAllAssociations() { m_selection->toggleShowAllAssociations(); }
    void selectAssociation(const QString &associationId) { m_selection->selectAssociation(associationId); }
    void clearAssociationSelection() { m_selection->clearAssociationSelection(); }
    // (end of selection reports and drags out of the canvas)


    // Relation scans and the related-files panel (kit/coordinator/related_files/related_files.h) -------------------

    /// The relation scans and the related-files panel of the space.
    RelatedFiles &related() { return *m_relatedFiles; }
    const RelatedFiles &related() const { return *m_relatedFiles; }
    // Their fields and operations under their former names, while callers move over to `related()`.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    const Type &name() const { return m_relatedFiles->name(); }
#include "kit/coordinator/related_files/related_files_fields.h"
#undef ZELVO_FIELD
    void scheduleRelationScan() { m_relatedFiles->scheduleRelationScan(); }
    FlowSlot &relationScanFlow() { return m_relatedFiles->relationScanFlow(); }
    const FlowSlot &relationScanFlow() const { return m_relatedFiles->relationScanFlow(); }
    void refreshRelationGroupsSnapshot() { m_relatedFiles->refreshRelationGroupsSnapshot(); }
    QCoro::Task<RelatedFilesPresentation> relatedFiles(QString refId) { return m_relatedFiles->presentation(refId); }
    QCoro::Task<bool> resolveRelatedFileProposal(QString groupId, RelationStore::ProposalDecision decision)
    {
        return m_relatedFiles->resolveProposal(groupId, decision);
    }
    RelatedFileActivation relatedFileActivation(const RelatedFileMember &member) const
    {
        return m_relatedFiles->activation(member);
    }
    void activateRelatedFile(const RelatedFileMember &member) { m_relatedFiles->activate(member); }
    void previewRelatedFile(const RelatedFileMember &member) { m_relatedFiles->preview(member); }
    void previewRelatedFilesOnCanvas(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds)
    {
        m_relatedFiles->previewOnCanvas(refIds, relationGroupIds);
    }
    void clearRelatedFilesCanvasPreview() { m_relatedFiles->clearCanvasPreview(); }
    std::optional<QString> thumbnailStackHiding(const QString &cardId) const
    {
        return m_relatedFiles->thumbnailStackHiding(cardId);
    }
    bool focusCardInStackBrowse(const QString &cardId) { return m_relatedFiles->focusCardInStackBrowse(cardId); }
    // (end of relation scans and the related-files panel)

    // Canvas preparation and parking -------------------------------------------------------------------------------
    /// Whether the group, once expanded, would draw its members as thumbnail tiles.
    static bool parentShowsThumbnailsWhenExpanded(const QString &groupId, const QList<GroupRecord> &groups);
    /// Source folders with "~" expanded, resolved as the watcher resolves them; duplicates count once.
    static QSet<QString> normalizedSourceRoots(const QStringList &paths);
    // The view link's preparation under its former names (kit/coordinator/core/view_link.h), with this coordinator's
    // snapshot load.
    static std::optional<QRectF> storedViewportRect(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
    {
        return ViewLink::storedViewportRect(db, sessionId);
    }
    static std::optional<PreparedWorkspaceCanvas> takeParkedCanvas(const std::shared_ptr<DatabaseQueue> &db,
                                                                   const QString &sessionId,
                                                                   CanvasPreparationLot &lot)
    {
        return ViewLink::takeParkedCanvas(db, sessionId, lot);
    }
    static QCoro::Task<std::optional<PreparedWorkspaceCanvas>> prepareParkedCanvas(std::shared_ptr<DatabaseQueue> db,
                                                                                   QString sessionId,
                                                                                   CanvasPreparationLot &lot)
    {
        return ViewLink::prepareParkedCanvas(std::move(db), std::move(sessionId), lot, &loadSnapshot);
    }
    static QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
    prepareCanvasForBrowsing(std::shared_ptr<DatabaseQueue> db, QString sessionId,
                             std::shared_ptr<CanvasLayerService> layers, TaskHandle cancel = {})
    {
        return ViewLink::prepareCanvasForBrowsing(std::move(db), std::move(sessionId), std::move(layers),
                                                  &loadSnapshot, std::move(cancel));
    }
    // (end of canvas preparation and parking)

    // The view link (kit/coordinator/core/view_link.h) ----------------------------------------------------------------

    /// The weak port onto the canvas view: attachment, parking and the viewport.
    ViewLink &viewLink() { return *m_viewLink; }
    const ViewLink &viewLink() const { return *m_viewLink; }
    // The view link's fields and operations under their former names, while callers move over to `viewLink()`.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    const Type &name() const { return m_viewLink->name(); }
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
    void parkCanvas(CanvasPreparationLot &lot) { m_viewLink->park(lot); }
    void setParkingLot(std::weak_ptr<CanvasPreparationLot> lot) { m_viewLink->setParkingLot(std::move(lot)); }
    void canvasViewDidChangeViewport(const CanvasViewport &viewport) { m_viewLink->viewDidChangeViewport(viewport); }
    void persistViewport(const CanvasViewport &viewport) { m_viewLink->persistViewport(viewport); }
    // (end of the view link's former names)

    // Attachment, reveal and calendar panels ----------------------------------------------------------------------
    /// Takes the view the window made for this space and hands it the coordinator's view state, in a fixed order.
    void attach(CanvasViewPort *view);
    /// Shows and selects the cards of the file; waits for an attached, laid-out view when there is none yet.
    void revealFileOnCanvas(const QString &fileRefId);
    void showCalendarDetails();
    // (end of attachment, reveal and calendar panels)
    // Watching, new files, ingest and archive (kit/coordinator/watching/) -----------------------------------------

    /// Folder watching, new files and their review, ingest, the start-up maintenance and the archive of the space.
    WatchAndIngest &watching() { return *m_watching; }
    const WatchAndIngest &watching() const { return *m_watching; }
    // Its fields and operations under their former names, while callers move over to `watching()`.
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    const Type &name() const { return m_watching->name(); }
#include "kit/coordinator/watching/watch_and_ingest_fields.h"
#undef ZELVO_FIELD
    static std::optional<WatchPreparation> prepareWatch(const std::shared_ptr<DatabaseQueue> &db,
                                                        const QString &sessionId)
    {
        return WatchAndIngest::prepareWatch(db, sessionId);
    }
    /// The record of the application's own file operations that the engine and the watcher share.
    const std::shared_ptr<OwnFileOperations> &ownFileOperations() const { return m_services.ownFileOperations; }
    void startWatching() { m_watching->startWatching(); }
    void stopWatching(bool cancelHistoryRestore) { m_watching->stopWatching(cancelHistoryRestore); }
    void sourceConfigurationDidChange() { m_watching->sourceConfigurationDidChange(); }
    void externalFileReferencesDidChange(const QSet<QString> &refIds)
    {
        m_watching->externalFileReferencesDidChange(refIds);
    }
    void handleChanges(const std::vector<SessionWatcher::Change> &changes) { m_watching->handleChanges(changes); }
    void publishExternalRefReconciliation(const FileRefDriftReconciler::Result &result)
    {
        m_watching->publishExternalRefReconciliation(result);
    }
    QStringList filterNewFilePathsAgainstCurrentDecisions(const QStringList &normalizedPaths)
    {
        return m_watching->filterNewFilePathsAgainstCurrentDecisions(normalizedPaths);
    }
    const FlowSlot &backfillScanFlow() const { return m_watching->backfillScanFlow(); }
    /// The watching controller's pending work, or a snapshot reload that runs or waits.
    bool hasPendingWatchWork() const { return m_watching->hasPendingWork() || isSnapshotReloadPending(); }

    static constexpr int asyncIngestThreshold = WatchAndIngest::asyncIngestThreshold;
    QStringList placeIngestedRefs(const std::vector<FileRefRecord> &refs, QPointF origin, bool looseLayout)
    {
        return m_watching->placeIngestedRefs(refs, origin, looseLayout);
    }
    void schedulePostIngestWork(const QStringList &refIds) { m_watching->schedulePostIngestWork(refIds); }
    const FlowSlot &nativeMetaBackfillFlow() const { return m_watching->nativeMetaBackfillFlow(); }
    static double ingestCardHeightEstimate(std::optional<double> aspectRatio)
    {
        return WatchAndIngest::ingestCardHeightEstimate(aspectRatio);
    }
    void mergeNewFiles() { m_watching->mergeNewFiles(); }
    void mergeNewFiles(const QStringList &paths) { m_watching->mergeNewFiles(paths); }
    void mergeNewFilesAsGroup(const QStringList &paths, const QString &directory)
    {
        m_watching->mergeNewFilesAsGroup(paths, directory);
    }
    std::optional<QString> directoryGroupName(const QString &directory, const std::optional<QString> &containing)
    {
        return m_watching->directoryGroupName(directory, containing);
    }
    QPointF visibleOrigin() const { return m_watching->visibleOrigin(); }
    bool canBeginIngest() const { return m_watching->canBeginIngest(); }
    void cancelIngest() { m_watching->cancelIngest(); }
    QCoro::Task<void> awaitAcceptedIngestPlacement() { return m_watching->awaitAcceptedIngestPlacement(); }
    /// Runs `action` after the placement in flight unless the ingest is abandoned meanwhile; false (nothing
    /// deferred) when no placement runs.
    bool deferUntilIngestPlacement(std::function<void(SessionCoordinator &)> action);
    FlowSlot &ingestFlow() { return m_watching->ingestFlow(); }
    const FlowSlot &ingestFlow() const { return m_watching->ingestFlow(); }

    void ignoreNewFile(const QString &path) { m_watching->ignoreNewFile(path); }
    void ignoreNewFiles(const QStringList &paths) { m_watching->ignoreNewFiles(paths); }
    void ignoreAllNewFiles() { m_watching->ignoreAllNewFiles(); }
    void ignoreDirectory(const QString &path) { m_watching->ignoreDirectory(path); }
    void revertLastIgnore() { m_watching->revertLastIgnore(); }
    void clearLastIgnoreOutcome() { m_watching->clearLastIgnoreOutcome(); }
    int pendingNewFileCount(const QString &directory) const { return m_watching->pendingNewFileCount(directory); }
    bool newFileToastVisible() const { return m_watching->newFileToastVisible(); }
    void dismissNewFileToast() { m_watching->dismissNewFileToast(); }
    /// Opens the inspector on its review scene; not in an archived space or while the audit is docked.
    void openReviewInbox();
    bool canOpenReviewInbox() const;
    void clearReviewSceneRequest() { m_watching->clearReviewSceneRequest(); }
    void reportInspectorReviewFooterOnScreen(bool onScreen);
    /// An ingest runs and the inspector's review footer, which shows it, is off screen.
    bool showsIngestIslandIndicator() const;

    void archiveCurrentSession() { m_watching->archiveCurrentSession(); }
    bool reactivateCurrentSession() { return m_watching->reactivateCurrentSession(); }
    // (end of watching, new files, ingest and archive)

    // Snapshot reloads off the GUI thread (the publisher's) ------------------------------------------------------
    /// Reloads the snapshot on a worker and publishes it as `rebuildSnapshot` does once it is in; requests made
    /// meanwhile are served by one follow-up reload. Deferred while ingested files are being placed.
    void requestSnapshotReload(SnapshotReloadRequest request) { m_publisher->requestReload(std::move(request)); }
    /// A reload runs, or its follow-up waits.
    bool isSnapshotReloadPending() const { return m_publisher->isReloadPending(); }
    // (end of snapshot reloads)

    // Canvas view requests, drags and drops (session_coordinator_canvas_requests*.cpp, _canvas_drops*.cpp) ------
    /// The delegate the canvas views of this space report to. The view library makes it
    /// (`SessionCanvasDelegate::forCoordinator`) and the coordinator keeps it, so it lives as long as the coordinator;
    /// views hold it weakly.
    const std::shared_ptr<CanvasViewDelegate> &canvasDelegate() const { return m_canvasDelegate; }
    void setCanvasDelegate(std::shared_ptr<CanvasViewDelegate> delegate);
    /// Each card removed as its own step, in the order given; cards not on the canvas are skipped.
    void removeCards(const QStringList &cardIds);
    /// Keeps the group's files in place, or lets them move again when they are kept.
    void toggleGroupKeepingFilesInPlace(const QString &groupId);
    /// The group's destination folder as one step (none clears it).
    void setGroupDestination(const QString &groupId, const std::optional<QString> &directory);
    /// The compare toggle: closes an open overlay, else opens it for 2 to 6 files or shows the limit hint.
    void requestCompare(const QStringList &cardIds);
    static constexpr int compareMaximum = 6;
    void showCompareLimitHint();
    void closeCompare();
    /// Escape on the canvas: closes the compare overlay, the selection move or the preview island, the first that
    /// is open; false when none was.
    bool canvasViewHandleEscape();
    void closePreviewIsland();
    /// Ends the audit review: the preflight, the selection move, the pending move requests and the result go.
    void closeAuditDock();
    /// Whether the canvas may reorder at all: not in an archived space (an ingest in flight does not matter).
    bool canvasViewAllowsOrderChanges() const { return !isArchived(); }
    /// The stack browse the attached view shows; reports of another view are ignored.
    void canvasViewDidChangeStackBrowse(const CanvasViewPort *view,
                                        const std::optional<StackBrowsePresentation> &presentation);
    /// Files dropped from outside: refused while edits are not allowed. False when nothing was taken.
    bool canvasViewDidDropFiles(const QList<QUrl> &files, QPointF canvasPoint);
    /// The view's drag targets another application (the field's own setter stores it without the delayed clear).
    void reportExternalAppDragTargeting(bool targeting);
    void endExternalAppDragSession();
    /// Notes which dock applications cannot take the dragged files; an empty list changes nothing.
    void canvasViewDidBeginDraggingOut(const QList<QUrl> &files);
    /// The dock applications that never take dragged files, and those that always do.
    static const QStringList &alwaysIneligibleDockApplications();
    static const QStringList &alwaysEligibleDockApplications();
    // (end of canvas view requests, drags and drops)

    /// Logs an error that an operation does not show.
    static void logError(const std::exception &error);

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::SessionCoordinator::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
    SessionCoordinator(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                       const QDateTime &historyBaselineAt, Services services,
                       std::optional<PreparedWorkspaceCanvas> preparedCanvas);

    // Fields are written only by the coordinator's own operations (tests reach them through FieldTableAccess).
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(SessionCoordinator)

    // Reactions of observed fields, run after every assignment.
    void didSetAuditSessionActive(bool previous);
    void reconcileRightDockForAudit();

    // Related-files panel: the reveal that attachment shares.
    void revealCardIfHidden(const QString &cardId) { m_relatedFiles->revealCardIfHidden(cardId); }
    bool isBusyForLanguageChange() const;

    // Hooks filled in by the feature areas that own them.
    void showCalendarFiles();
    QSet<QString> pendingCardIds() const;




    // Canvas history: applied plans.
    std::optional<PlanRecord> lastApplyKindPlan() const;
    /// What one engine operation on the apply runner did (session_coordinator_history_plans.cpp).
    struct EngineRun;
    /// Runs `operation` on the apply runner and resumes on the GUI thread once it ended; null when the runner was
    /// busy (nothing started) or went with the coordinator meanwhile.
    QCoro::Task<std::shared_ptr<const EngineRun>>
    runOnApplyRunner(std::function<ApplyEngine::ExecutionReport(ApplyEngine &)> operation);
    /// Runs `operation` on the newest plan of kind apply (retry, rollback); none when there is none.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> runOnNewestApplyKindPlan(
        std::function<ApplyEngine::ExecutionReport(ApplyEngine &, const QString &planId, const QDateTime &now)>
            operation);
    /// Takes the landed timeline that an engine run read after it succeeded.
    void adoptLandedTimeline(const EngineRun &run);




    // Watching, new files, ingest and archive: the groups of files that changed on disk laid out again once the
    // snapshot shows them (session_coordinator_watching.cpp).
    void reflowGroupsOfChangedRefs(const QSet<QString> &changedRefIds);
    // Canvas view requests: the delegate the views report to (see `canvasDelegate`).
    std::shared_ptr<CanvasViewDelegate> m_canvasDelegate;
    std::unique_ptr<SpaceContext> m_context;
    // The context's parts under the names the concern files use, until those files move into controllers.
    const std::shared_ptr<DatabaseQueue> &m_db;
    const QString &m_sessionId;
    const QDateTime &m_historyBaselineAt;
    const Services &m_services;
    SessionStore *const m_sessionStore;
    FileRefStore *const m_refStore;
    ApplyEngine *const m_applyEngine;
    ApplyRunner *const m_applyRunner;
    std::unique_ptr<EditGate> m_editGate;
    // The snapshot publisher and the reactions of the other features to a publication
    // (session_coordinator_rebuild.cpp).
    class PublisherHost;
    std::unique_ptr<SnapshotPublisher::Host> makePublisherHost();
    std::unique_ptr<SnapshotPublisher::Host> m_publisherHost;
    std::unique_ptr<SnapshotPublisher> m_publisher;
    // The publisher's fields under the names the concern files read, until those files move into controllers.
    const CanvasSnapshot &m_snapshot;
    const OptDatabaseStamp &m_snapshotStamp;
    // The view link and what it reaches of the space through this coordinator (session_coordinator_attachment.cpp).
    class ViewLinkHost;
    std::unique_ptr<ViewLink::Host> makeViewLinkHost();
    std::unique_ptr<ViewLink::Host> m_viewLinkHost;
    std::unique_ptr<ViewLink> m_viewLink;
    // The attached view under the name the concern files use, until those files move into controllers.
    const CanvasViewPointer &m_canvasView;
    std::weak_ptr<SessionCoordinator> m_self;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD

    // The canvas history and what it reaches of the space through this coordinator (session_coordinator_history.cpp).
    class HistoryHost;
    std::unique_ptr<CanvasHistory::Host> makeHistoryHost();
    std::unique_ptr<CanvasHistory::Host> m_historyHost;
    std::unique_ptr<CanvasHistory> m_history;

    // Watching, new files, ingest and archive, and what the controller reaches of the space through this coordinator
    // (session_coordinator_watching.cpp).
    class WatchingHost;
    std::unique_ptr<WatchAndIngest::Host> makeWatchingHost();
    std::unique_ptr<WatchAndIngest::Host> m_watchingHost;
    std::unique_ptr<WatchAndIngest> m_watching;
    // The ingest flow under the name the concern files use, until those files move into controllers.
    const FlowSlot &m_ingestFlow;
    // The feature controllers and what they reach of the space through this coordinator.
    // (session_coordinator_selection.cpp, session_coordinator_related_files.cpp)
    class SelectionHost;
    std::unique_ptr<Selection::Host> makeSelectionHost() const;
    std::unique_ptr<Selection::Host> m_selectionHost;
    std::unique_ptr<Selection> m_selection;
    class RelatedFilesHost;
    std::unique_ptr<RelatedFiles::Host> makeRelatedFilesHost();
    std::unique_ptr<RelatedFiles::Host> m_relatedFilesHost;
    std::unique_ptr<RelatedFiles> m_relatedFiles;
    // Canvas editing and what it reaches of the space through this coordinator (session_coordinator_editing.cpp).
    class EditingHost;
    std::unique_ptr<CanvasEditing::Host> makeEditingHost();
    std::unique_ptr<CanvasEditing::Host> m_editingHost;
    std::unique_ptr<CanvasEditing> m_editing;
};

} // namespace zelvo
