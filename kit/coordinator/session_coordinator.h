#pragma once

#include "kit/coordinator/core/basic_field_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_gates.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/database/session_record.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

// The parts of a space; each caller includes the header of the part it uses.
class AgentHandoff;
class AppDockController;
class AssociationEditing;
class Audit;
class BlockEditing;
class CardEditing;
class CanvasHistory;
class CommandController;
class Docks;
class EditGate;
class EditingCore;
class FileNotes;
class FileTransfers;
class GroupEditing;
class GroupNotes;
class Navigation;
class RelatedFiles;
class RelocationSuggestions;
class Renaming;
class Selection;
class SnapshotPublisher;
class TransferEditing;
class UnderstandingTasks;
class ViewLink;
class ViewRequests;
class WatchAndIngest;

class CanvasViewPort;
class DatabaseQueue;
class FileRefStore;
class SessionStore;
struct AddedPathsPlacement;
struct AgentStep;
enum class CanonicalLanguage;
struct CanvasSnapshot;
struct CrossSpaceTransferTarget;
struct FileRefRecord;
struct FileUnderstandingMetadata;
struct GroupRecord;
struct OperationHistoryProjection;
struct PartitionRequest;
struct StagedAddedPaths;
struct UnderstandingBatchCallbacks;
enum class CrossSpaceTransferMode;
enum class PartitionDimension;
enum class RightDock;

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

    // The parts of the space (kit/coordinator/core/ and one folder per feature) -----------------------------------

    /// The database, the space, its services, stores and engine, shared by every part of the coordinator.
    const SpaceContext &context() const { return *m_context; }
    /// Whether the space accepts changes now, and the facts it decides on.
    EditGate &editGate() const { return *m_editGate; }
    /// The published snapshot, its stamp and revisions, and the rebuilds and reloads that publish a new one.
    SnapshotPublisher &publisher() { return *m_publisher; }
    const SnapshotPublisher &publisher() const { return *m_publisher; }
    /// The undo stack, its cursor, the restore queue and the step runner of the space.
    CanvasHistory &history() { return *m_history; }
    const CanvasHistory &history() const { return *m_history; }
    /// The weak port onto the canvas view: attachment, parking and the viewport.
    ViewLink &viewLink() { return *m_viewLink; }
    const ViewLink &viewLink() const { return *m_viewLink; }
    /// What is selected in the space, and the operations that change it.
    Selection &selection() { return *m_selection; }
    const Selection &selection() const { return *m_selection; }
    /// Folder watching, new files and their review, ingest, the start-up maintenance and the archive of the space.
    WatchAndIngest &watching() { return *m_watching; }
    const WatchAndIngest &watching() const { return *m_watching; }
    /// The relation scans and the related-files panel of the space.
    RelatedFiles &related() { return *m_relatedFiles; }
    const RelatedFiles &related() const { return *m_relatedFiles; }
    /// The user's note, tags and summary of a file.
    const FileNotes &fileNotes() const { return *m_fileNotes; }
    /// The user's note, summary and colour of a group or block.
    GroupNotes &groupNotes() { return *m_groupNotes; }

    // Understanding of files (session_coordinator_understanding.cpp) ------------------------------------------------

    /// What the detail views show of a file's understanding.
    using UnderstandingMetadata = FileUnderstandingMetadata;
    /// The understanding batches of the space: the files being retried and the error that stopped the last batch.
    UnderstandingTasks &understanding() { return *m_understanding; }
    const UnderstandingTasks &understanding() const { return *m_understanding; }
    /// The callbacks every understanding batch of this space hands to the understanding service.
    UnderstandingBatchCallbacks understandingBatchCallbacks();
    /// The file's understanding read in one transaction; none for a file never understood (or a failed read).
    QCoro::Task<std::optional<UnderstandingMetadata>> understandingMetadata(QString refId) const;
    /// The stored understanding error of the file; none without one.
    QCoro::Task<std::optional<QString>> understandingError(QString refId) const;
    /// The user's note, tags and summary of a file, each one write transaction; false (logged) when the space
    /// refuses edits or the write failed, so that the caller keeps the text.
    QCoro::Task<bool> setNote(QString fileRefId, std::optional<QString> note) const;
    QCoro::Task<bool> setTags(QString fileRefId, QStringList tags) const;
    QCoro::Task<bool> setFileSummary(QString fileRefId, std::optional<QString> summary) const;

    // The space as a whole ----------------------------------------------------------------------------------------

    /// An engine operation of the coordinator (undo, retry, rollback, revert) runs on the apply runner.
    bool isApplyRunning() const;
    /// The key under which the dock caches the default application of a file: "ext:" and the lower-cased
    /// extension, or for a file without one "path:", the path, "|" and the modification time ("-" when unknown).
    static QString appDockResolutionKey(const FileRefRecord &ref);

    /// The space's name; the localized "空间" when its record cannot be read. Read again only when the publisher's
    /// `spaceMetaRevision` changed since the last read.
    QString spaceName() const;

    // The language of generated content and the agent's trace (session_coordinator_group_ai.cpp) --------------------

    /// The stored language anchor, or the interface's language while none is stored; never writes. Throws the
    /// store's errors (an unknown stored value among them).
    CanonicalLanguage predictedAnchor() const;
    /// Resolves the anchor before generated names are written, storing the interface's language when none is
    /// stored; none (logged) when that fails.
    std::optional<CanonicalLanguage> generationAnchorOrLog();
    /// The space's name for prompts; "" when its record cannot be read.
    QString currentSpaceName() const;
    /// Writes an agent command's trace to the agent trace's debug log (off unless enabled).
    static void logAgentTrace(const QString &utterance, const QString &outcome, const QList<AgentStep> &trace);

    // Language-change guard and the flows that hold the dock -------------------------------------------------------

    bool hasRenameOrOrganizeInFlight() const;

    // Whether a flow may start now, and what the space is busy with (kit/coordinator/core/flow_gates.h) -------------

    /// The state the gates read: the edit gate, the audit, the selection, compare and the rename error.
    FlowGates::Facts flowFacts() const;
    bool hasActionInFlight() const { return FlowGates::hasActionInFlight(flowFacts()); }
    bool canBeginCrossSpaceTransfer() const { return FlowGates::canBeginCrossSpaceTransfer(flowFacts()); }
    /// Copies or moves cards or a group into another space as one recorded step; false when nothing was done.
    bool transferToSpace(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                         const QString &destinationSessionId);
    // Cards to the shelf, shelf items onto the canvas and put back are canvas editing's, each one recorded step
    // (kit/coordinator/editing/transfer_editing.h); the shelf mutation handler hears every change of the shelf.
    /// Called after every change this space makes to the shelf, undo and redo included (the shelf panel reloads).
    void setShelfMutationHandler(std::function<void()> handler) { setOnShelfMutation(std::move(handler)); }
    bool canBeginRename() const { return FlowGates::canBeginRename(flowFacts()); }
    bool canBeginGroupSmartRename() const { return FlowGates::canBeginGroupSmartRename(flowFacts()); }
    bool canBeginSmartOrganize() const { return FlowGates::canBeginSmartOrganize(flowFacts()); }
    bool canBeginRelocate() const { return FlowGates::canBeginRelocate(flowFacts()); }
    std::optional<QString> sharedActionBusyReason() const { return FlowGates::sharedActionBusyReason(flowFacts()); }
    std::optional<QString> canvasActionBusyReason() const { return FlowGates::canvasActionBusyReason(flowFacts()); }
    /// Whether the AI content language may not be switched now: a file is being understood, or a coordinator of
    /// this database is busy with work that depends on the language.
    static bool hasLanguageChangeBlocker(const DatabaseQueue *db);
    /// Rebuilds every live coordinator of this database after a language switch.
    static void refreshAfterLanguageChange(const DatabaseQueue *db);
    /// How many files are being understood anywhere; set by the understanding service.
    static void setUnderstandingActivityCount(int count);

    // Canvas history and applied plans together ---------------------------------------------------------------------

    /// The baseline, the canvas steps and the landed plan runs as one list. Reads the history and the audit's
    /// `landedTimeline`.
    OperationHistoryProjection operationHistory() const;
    /// A canvas step or an applied plan can be undone.
    bool canUndo() const;
    // Undo, retry and rollback of applied plans, and the revert of the last file move, are the audit's.
    // (end of canvas history and applied plans)


    // Canvas editing (kit/coordinator/editing/) ---------------------------------------------------------------------

    /// What the parts of editing share: the held publication and the group tidying (editing_core.h).
    EditingCore &editingCore() { return *m_editingCore; }
    const EditingCore &editingCore() const { return *m_editingCore; }
    /// Card moves, copies, removal, new files and visibility, each one recorded step (card_editing.h).
    CardEditing &cardEditing() { return *m_cardEditing; }
    const CardEditing &cardEditing() const { return *m_cardEditing; }
    /// Groups, their moves, layout, partitions and subdivisions, islands and dropped selections, with the
    /// confirmations and group editor they ask for (group_editing.h).
    GroupEditing &groupEditing() { return *m_groupEditing; }
    const GroupEditing &groupEditing() const { return *m_groupEditing; }
    /// The links between the space's files (kit/coordinator/editing/association_editing.h).
    AssociationEditing &associationEditing() { return *m_associationEditing; }
    const AssociationEditing &associationEditing() const { return *m_associationEditing; }
    /// Transfers into other spaces and with the shelf (kit/coordinator/editing/transfer_editing.h).
    TransferEditing &transferEditing() { return *m_transferEditing; }
    const TransferEditing &transferEditing() const { return *m_transferEditing; }
    /// Blocks, their lanes, stages and calendars, and stowing groups (kit/coordinator/editing/block_editing.h).
    BlockEditing &blockEditing() { return *m_blockEditing; }
    const BlockEditing &blockEditing() const { return *m_blockEditing; }
    /// Shows the canvas hint for 3 seconds; a newer hint replaces it. A reason drops the detail.
    void showCanvasUndoHint(const QString &hint, const std::optional<ReportedError> &reason = {},
                            const std::optional<QString> &detail = {});


    // Canvas preparation and parking -------------------------------------------------------------------------------
    /// Whether the group, once expanded, would draw its members as thumbnail tiles.
    static bool parentShowsThumbnailsWhenExpanded(const QString &groupId, const QList<GroupRecord> &groups);
    /// Source folders with "~" expanded, resolved as the watcher resolves them; duplicates count once.
    static QSet<QString> normalizedSourceRoots(const QStringList &paths);
    // (end of canvas preparation and parking)

    // Attachment, reveal and calendar panels ----------------------------------------------------------------------
    /// Takes the view the window made for this space and hands it the coordinator's view state, in a fixed order.
    void attach(CanvasViewPort *view);
    // (end of attachment)


    // Watching, new files, ingest and archive: what reads the inspector or the relocation request ----------------
    /// The watching controller's pending work, or a snapshot reload that runs or waits.
    bool hasPendingWatchWork() const;
    /// Runs `action` after the placement in flight unless the ingest is abandoned meanwhile; false (nothing
    /// deferred) when no placement runs.
    bool deferUntilIngestPlacement(std::function<void(SessionCoordinator &)> action);
    /// Opens the inspector on its review scene; not in an archived space or while the audit is docked.
    void openReviewInbox();
    /// The inspector and the application dock (kit/coordinator/docks/docks.h).
    Docks &docks() { return *m_docks; }
    const Docks &docks() const { return *m_docks; }
    /// The tool dock: its presentation, pins, opening files and drags (kit/coordinator/docks/app_dock_controller.h).
    AppDockController &appDock();
    const AppDockController &appDock() const;
    /// Handing canvas files to an agent application of the dock (kit/coordinator/docks/agent_handoff.h).
    AgentHandoff &agentHandoff();
    const AgentHandoff &agentHandoff() const;
    /// The outline or the history in the right dock (one at a time), or closed; nothing while the audit holds the
    /// dock.
    void toggleOutline();
    void toggleHistory();
    /// The right dock as shown: none while the audit holds the dock.
    RightDock effectiveRightDock() const;
    bool canOpenReviewInbox() const;
    /// An ingest runs and the inspector's review footer, which shows it, is off screen.
    bool showsIngestIslandIndicator() const;
    /// The files and folders the user chose to add: files become loose cards near the top-left of the visible
    /// canvas, each folder a group of its top-level files (one undo step each). Nothing lands over what the canvas
    /// shows already: a block that would goes below it, and the view is scrolled to it. The paths are read from the
    /// disk on a worker; when that comes back the references, cards and groups are written on a worker too (each
    /// part in one transaction, the timeline held meanwhile), and the canvas shows them once a snapshot read off the
    /// GUI thread is in; the task ends then. Nothing while the space refuses edits, when asked or when the read comes
    /// back; nothing once the coordinator is gone. A failure is logged and shown as the canvas hint; what was placed
    /// before it stays.
    QCoro::Task<void> addFilesByURLs(QList<QUrl> urls);
    // (end of watching, new files, ingest and archive)

    // Requests of the window and the canvas view (kit/coordinator/view_requests/view_requests.h) ------------------

    /// Drags and drops at the canvas's edge, compare, preview, the calendar panel and stack browse, revealing a file,
    /// the right dock, import feedback, and the delegate the views report to.
    ViewRequests &viewRequests() { return *m_viewRequests; }
    const ViewRequests &viewRequests() const { return *m_viewRequests; }
    /// Revealing files, cards and groups on the canvas, and the canvas search.
    Navigation &navigation() { return *m_navigation; }
    const Navigation &navigation() const { return *m_navigation; }
    /// Sending files to the Trash after a confirmation, and exporting copies of cards into a folder.
    FileTransfers &transfers() { return *m_transfers; }
    const FileTransfers &transfers() const { return *m_transfers; }

    // The audit dock (kit/coordinator/audit/audit.h) -------------------------------------------------------------

    /// The move requests under review, the preflight, applying and the result page.
    Audit &audit() { return *m_audit; }
    const Audit &audit() const { return *m_audit; }

    /// Logs an error that an operation does not show.
    static void logError(const std::exception &error);

    // The other spaces and the canvas requests of renaming and rule partitions (session_coordinator_requests.cpp) --

    /// The spaces as the application lists them, handed over whenever its list changes; the menus offer the other
    /// active ones as destinations. Nothing is read here.
    void setSpaceList(const QList<SessionRecord> &spaces) { m_spaceList = spaces; }
    const QList<SessionRecord> &spaceList() const { return m_spaceList; }

    /// The rename requests of cards and their input and error (kit/coordinator/renaming/renaming.h).
    Renaming &renaming() { return *m_renaming; }
    const Renaming &renaming() const { return *m_renaming; }

    /// Why the model's flows (suggested names, organizing, relocating, suggested groups) cannot start: the reason
    /// the space is busy with; else, when the standard preferences choose the built-in service and this build has no
    /// relay, that it is not configured here and the own key is the way on; else that no text model is available.
    /// Never none in this application yet.
    QString modelFlowUnavailableReason() const;
    // The model's tools from the menus. Each is refused silently while its gate is closed (relocating also says so
    // when no text model is available); otherwise it runs its decision through the command part, which applies the
    // result or leaves it for the command bar (kit/coordinator/command/menu_routes.cpp).
    void runSmartOrganizeTool();
    void runRelocateTool();
    void runRelocateOnCards(const QSet<QString> &cardIds);
    void runSmartPartitionOnCards(const QSet<QString> &cardIds);
    void runSubdivideGroupTool(const QString &groupId);
    void requestSmartRename(const QSet<QString> &cardIds);
    void requestGroupSmartRename(const QString &groupId);
    /// Sorts the cards (or every card of the space) into one new group per file type, extension or month, as one
    /// undoable step, and says so in the canvas hint. Silently refused while the space is busy.
    void runPartition(PartitionDimension dimension, const PartitionRequest &request);
    /// Splits a top-level group into child groups, one per file type, extension or month of its cards, as one
    /// undoable step, and says so in the canvas hint. Silently refused while the space is busy.
    void runSubdividePartition(const QString &groupId, PartitionDimension dimension);

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::SessionCoordinator::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
    SessionCoordinator(std::shared_ptr<DatabaseQueue> db, const QString &sessionId,
                       const QDateTime &historyBaselineAt, Services services,
                       std::optional<PreparedWorkspaceCanvas> preparedCanvas);
    /// The space opened with a prepared snapshot that a write made stale: reads it again on a worker and heals its
    /// group frames once that read is in.
    void reloadStaleStandIn();
    /// The space opened with a prepared snapshot whose stamp could not be read (the connection was busy): checks it
    /// on a worker, and takes the snapshot as current or reads it again once that check is in.
    void checkStandIn();
    /// Starts the heal the constructor left for a worker, once the coordinator's parts have their owner.
    void startOpeningHeal();

    // Fields are written only by the coordinator's own operations (tests reach them through FieldTableAccess).
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(SessionCoordinator)

    bool isBusyForLanguageChange() const;


    // Hooks filled in by the feature areas that own them.
    QSet<QString> pendingCardIds() const;




    // Watching, new files, ingest and archive: the groups of files that changed on disk laid out again once the
    // snapshot shows them (session_coordinator_watching.cpp).
    void reflowGroupsOfChangedRefs(const QSet<QString> &changedRefIds);
    /// What tells whether the canvas history moved while an add was written: its next step id and its cursor.
    using AddedPathsHistoryMark = std::pair<qint64, qint64>;
    AddedPathsHistoryMark addedPathsHistoryMark() const;
    /// The middle of `addFilesByURLs`, on the GUI thread once the chosen paths were read: the edit gate asked again,
    /// and the references, cards and groups written on a worker; none when nothing is to be written.
    std::optional<QFuture<std::shared_ptr<AddedPathsPlacement>>>
    startAddedPathsPlacement(std::shared_ptr<const StagedAddedPaths> read, QPointF origin);
    /// The end of `addFilesByURLs`, once the worker wrote: each folder's step recorded (unless the history moved
    /// since `mark`), the follow-up work of the new files scheduled, and the snapshot read again off the GUI thread;
    /// the future finishes once it shows them and the first new card was revealed. Takes the folders' rows into the
    /// history.
    QFuture<void> publishAddedPaths(AddedPathsPlacement &placed, const AddedPathsHistoryMark &mark);
    /// Writes of added paths that have not come back yet: the timeline is held while any runs.
    int m_addedPathsPlacementsInFlight = 0;
    /// The space's name as last read, with the `spaceMetaRevision` it was read at: the views ask for it on every
    /// refresh, and a read would wait behind whatever the database queue is writing (a merge of new files).
    struct SpaceNameRead
    {
        qint64 revision = 0;
        /// The published snapshot's database stamp when it was read (none: -1): another process may rename the
        /// space, which only a reload at a new stamp shows.
        qint64 stampChanges = -1;
        qint64 stampVersion = -1;
        QString name;
    };
    mutable std::optional<SpaceNameRead> m_spaceNameRead;
    std::unique_ptr<SpaceContext> m_context;
    // The context's parts under shorter names for the coordinator's own files.
    const std::shared_ptr<DatabaseQueue> &m_db;
    const QString &m_sessionId;
    const Services &m_services;
    SessionStore *const m_sessionStore;
    FileRefStore *const m_refStore;
    // The adapters onto the parts' hosts (session_coordinator_part_host.h), made before the parts, gone after them.
    struct Hosts;
    std::unique_ptr<Hosts> m_hosts;
    std::unique_ptr<EditGate> m_editGate;
    // The snapshot publisher and the reactions of the other features to a publication
    // (session_coordinator_rebuild.cpp).
    class PublisherHost;
    std::unique_ptr<SnapshotPublisher> m_publisher;
    // The published snapshot under a shorter name for the coordinator's own files.
    const CanvasSnapshot &m_snapshot;
    // The view link and what it reaches of the space through this coordinator (session_coordinator_attachment.cpp).
    class ViewLinkHost;
    std::unique_ptr<ViewLink> m_viewLink;
    // The attached view under a shorter name for the coordinator's own files.
    const QPointer<CanvasViewPort> &m_canvasView;
    std::weak_ptr<SessionCoordinator> m_self;
    /// The heal of the space's group frames as it opens, started on a worker by `create`: the plan made with a canvas
    /// read ahead and taken as current, with the stamp it was read at; neither when the heal is planned there.
    struct OpeningHeal
    {
        std::optional<GroupFrameHealer::Plan> plan;
        std::optional<DatabaseStamp> stamp;
    };
    std::optional<OpeningHeal> m_openingHeal;
    /// The opening heal of an unchecked stand-in, kept until its check lands (see `checkStandIn`).
    std::optional<OpeningHeal> m_uncheckedStandInHeal;
    /// The archive state read ahead stands only as long as that stand-in's check has not found it stale.
    bool m_archivedReadAheadUnchecked = false;
    /// Layouts of the groups of changed files running on a worker (see `reflowGroupsOfChangedRefs`).
    int m_changedRefReflowsInFlight = 0;
    QList<SessionRecord> m_spaceList;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/session_coordinator_fields.h"
#undef ZELVO_FIELD

    // The canvas history and what it reaches of the space through this coordinator (session_coordinator_history.cpp).
    class HistoryHost;
    std::unique_ptr<CanvasHistory> m_history;

    // Watching, new files, ingest and archive, and what the controller reaches of the space through this coordinator
    // (session_coordinator_watching.cpp).
    class WatchingHost;
    std::unique_ptr<WatchAndIngest> m_watching;
    // The feature controllers and what they reach of the space through this coordinator.
    // (session_coordinator_selection.cpp, session_coordinator_related_files.cpp)
    class SelectionHost;
    std::unique_ptr<Selection> m_selection;
    class RelatedFilesHost;
    std::unique_ptr<RelatedFiles> m_relatedFiles;
    std::unique_ptr<FileNotes> m_fileNotes;
    std::unique_ptr<GroupNotes> m_groupNotes;
    // (session_coordinator_view_requests.cpp)
    class ViewRequestsHost;
    std::unique_ptr<ViewRequests> m_viewRequests;
    // (session_coordinator_navigation.cpp)
    class NavigationHost;
    std::unique_ptr<Navigation> m_navigation;
    // Canvas editing and what it reaches of the space through this coordinator (session_coordinator_editing.cpp):
    // the core the parts share, made first and gone last, and the parts.
    class EditingHost;
    std::unique_ptr<EditingCore> m_editingCore;
    std::unique_ptr<CardEditing> m_cardEditing;
    std::unique_ptr<GroupEditing> m_groupEditing;
    std::unique_ptr<AssociationEditing> m_associationEditing;
    std::unique_ptr<TransferEditing> m_transferEditing;
    std::unique_ptr<BlockEditing> m_blockEditing;
    // The file transfers and what they reach of the space through this coordinator
    // (session_coordinator_transfers.cpp).
    class TransfersHost;
    std::unique_ptr<FileTransfers> m_transfers;
    // The audit dock and what it reaches of the space through this coordinator (session_coordinator_audit.cpp).
    class AuditHost;
    std::unique_ptr<Audit> m_audit;
    // What the audit's selection move and flow move reach of the space (session_coordinator_selection_move.cpp).
    class SelectionMoveFacadeHost;
    // The docks and what they reach of the space (session_coordinator_details.cpp).
    class DocksHost;
    std::unique_ptr<Docks> m_docks;
    // The tool dock and the agent hand-off with what they reach of the space (session_coordinator_tool_dock.cpp).
    struct ToolDock;
    struct ToolDockDeleter
    {
        void operator()(ToolDock *toolDock) const;
    };
    std::unique_ptr<ToolDock, ToolDockDeleter> m_toolDock;
    void makeToolDock();
    void startToolDock();
    // The rename requests and what they reach of the space (session_coordinator_requests.cpp).
    class RenamingHost;
    std::unique_ptr<Renaming> m_renaming;
    // Understanding of files: batch callbacks and their state (session_coordinator_understanding.cpp).
    std::unique_ptr<UnderstandingTasks> m_understanding;
    // What the relocation suggestions and runs reach of the space (session_coordinator_relocation.cpp).
    class RelocationHost;
    /// A text model is configured; otherwise says on the canvas what is missing.
    bool relocateModelAvailable();
    friend RelocationSuggestions &relocationSuggestions(SessionCoordinator &coordinator);
    // What the command part reaches of the space (session_coordinator_command.cpp).
    class CommandHost;
    friend CommandController &commandController(SessionCoordinator &coordinator);
};

} // namespace zelvo
