#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/audit/audit_selection_move.h"
#include "kit/coordinator/audit/audit_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_context.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class CanvasHistory;
class DatabaseQueue;
class EditGate;
class SessionStore;
struct CanvasSnapshot;
struct FileRefRecord;
struct GroupRecord;
struct RelationGroupWithMembers;
struct LandedTimelineStep;
enum class CanonicalLanguage;

/// The audit dock of an open space: the move requests it reviews, the preflight of a plan, and the result page of
/// an applied plan, with the values derived from them and the operations that open, leave and close the dock. Lives
/// on the GUI thread, owned by the space's coordinator; every entry point asserts that.
///
/// The dock reviews one of four requests: the group plan (every plain group with a destination folder sends its
/// members there), a directory move (`pendingDirectoryMove`), a flow move (`pendingFlowMove`) or a selection move
/// (`pendingSelectionMove`). The last three are direct move reviews.
class Audit final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the controller, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the controller reaches of its space beyond the context, the edit gate and the canvas history.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;

        /// Publishes a snapshot read anew.
        virtual void rebuild(RebuildReason reason) = 0;
        /// A selection move, a rename or an organize run is in flight, or a preflight is loading or shown.
        virtual bool hasRenameOrOrganizeInFlight() const = 0;
        /// A rename error is shown.
        virtual bool hasRenameError() const = 0;
        /// An organize run shows its progress or its proposal, which holds the dock.
        virtual bool organizeHoldsDock() const = 0;
        /// Cancels an organize run and drops its proposal.
        virtual void endOrganize() = 0;
        /// The dock may have appeared or gone: the right dock follows (after every assignment of
        /// `auditSessionActive`).
        virtual void reconcileRightDock() = 0;
        /// Shows the canvas hint, with the error behind it.
        virtual void showCanvasHint(const QString &hint, const ReportedError &reason) = 0;

        // Relations and references the preflight rests on.
        /// Finishes once the relation scan in flight has ended; at once when none runs.
        virtual QFuture<void> relationScanFinished() const = 0;
        virtual bool relationScanRunning() const = 0;
        /// Counts the relation scans that ended.
        virtual qint64 relationScanGeneration() const = 0;
        /// Hands what a reconciliation of references with the disk found to the space.
        virtual void publishExternalRefReconciliation(const FileRefDriftReconciler::Result &result) = 0;
        /// Runs `action` on a later turn once the placement of ingested files in flight has ended; false, with
        /// nothing deferred, when none runs.
        virtual bool runAfterIngestPlacement(std::function<void()> action) = 0;

        // After an engine run.
        /// Reloads the snapshot off the GUI thread as after a change of files; finishes once it is published.
        virtual QFuture<void> reloadAfterFilesChanged() = 0;
        /// Makes the space active again (an archived one writes its reactivation, on a worker); false when that
        /// failed.
        virtual QCoro::Task<bool> reactivateSpace() = 0;
    };

    Audit(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host,
          QObject *parent = nullptr);
    ~Audit() override;

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released. Its
    /// flows resume only while it lives. Set once, before the first flow starts.
    void setSelf(std::weak_ptr<Audit> self);

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Derived values --------------------------------------------------------------------------------------------

    /// A directory, flow or selection move is under review. Reads the three pending requests.
    bool isDirectMoveReview() const;
    /// The dock may open on its plan page now: the edit gate gives no refusal, no rename, organize, selection move
    /// or preflight is in flight, no rename error and no apply result is shown.
    bool canOpenAuditSession() const;
    /// Chosen cards may be sent to a folder now; the same answer as `canOpenAuditSession`.
    bool canRequestMoveToDirectory() const { return canOpenAuditSession(); }
    /// The files a review will not move: skipped, blocked or already in place in the draft, the flow move's columns
    /// without a folder, the selection move's cards without one, and while the selection move is set up, the
    /// draft's dropped files.
    int preflightSkippedCount() const;
    /// The result page while a summary is present, else the preflight page while a draft is shown or loading, else
    /// the plan page.
    AuditPage auditPage() const;
    /// The dock holds the space: an audit session without a selection move, or an organize run or proposal.
    bool isAuditDocked() const;
    /// The build of the preflight in flight, if any; cancelled by the next build and by leaving the preflight.
    const FlowSlot &preflightFlow() const { return m_preflightFlow; }

    // Operations ------------------------------------------------------------------------------------------------

    /// Opens the dock on its plan page when `canOpenAuditSession` holds; otherwise nothing.
    void openAuditSession();
    /// Leaves the preflight for the plan page: the build stops, the draft, its notices and the pending move
    /// requests go. The dock stays open; a selection move stays set up.
    void dismissPreflight();
    /// Called by every direct change of groups, destinations or files while a review may be open: a shown or
    /// loading direct move review closes the dock, a group-plan preflight returns to the plan page; without a draft
    /// and not loading nothing happens.
    void invalidateOpenPreflightAfterDirectMutation();
    /// Closes the dock and resets every review and result field. The group map, the default destinations, the group
    /// nesting and the probe of the last build and the landed timeline keep their values.
    void closeAuditDock();

    // Group destinations ----------------------------------------------------------------------------------------

    /// The folder each group of the snapshot would use: its own, else one generated under the space's base folder.
    /// A model's folder that is relative, climbs with "." or "..", or lies in the data folder or a Trash folder
    /// counts as none. Reads only the published snapshot, which carries the base folder and the anchor.
    QHash<QString, QString> effectiveGroupDests() const;
    /// The language generated names are fixed in: the stored anchor as the published snapshot read it, else the
    /// interface's; Chinese when the stored one could not be read. Never reads or stores anything.
    CanonicalLanguage queryAnchor() const;
    /// The group's own destination folder as one undoable step (none clears it); nothing when it changes nothing.
    void setGroupDestination(const QString &groupId, const std::optional<QString> &dest);
    /// Keeps the group's files where they are, or lets them move again, as one undoable step; nothing for a group
    /// the clean-up suggested.
    void setGroupKeepingFilesInPlace(const QString &groupId, bool keepInPlace);
    /// The canvas's toggle: keeps the snapshot's group in place unless it is kept already.
    void toggleGroupKeepingFilesInPlace(const QString &groupId);
    /// Whether a folder of the target path (not the file's own name) is an untitled group's generated name of
    /// either language, or one numbered from it ("未命名组", "Untitled Group 3").
    static bool adoptsGeneratedGroupName(const QString &toPath);

    // Preflight ---------------------------------------------------------------------------------------------------

    /// Starts a new preflight of the current request with this probe: the dock opens on its preflight page, the
    /// build before it is cancelled, and the draft is published once relations and references are checked.
    void buildPreflight(const PlanBuilder::FSProbe &probe);
    /// Lets a file set's members stay behind (or follow again), and builds again.
    void toggleFileSetSplit(const QString &setId);
    /// The user's conflict policy for the file, kept until the dock closes; builds again.
    void setConflictPolicy(PlanBuilder::ConflictPolicy policy, const QString &refId);
    /// Relations changed: a shown preflight (none loading) is built again with its probe.
    void relationsChanged();

    // Applying and the result page ----------------------------------------------------------------------------

    /// Applies the reviewed draft: all of it, or the selected groups with their direct children (a direct move
    /// review always applies everything). The report of the run; none when nothing ran or the run failed (the
    /// error is published and the preflight built again from the disk).
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>>
    applyPreflight(std::optional<QSet<QString>> selectedGroupIds = std::nullopt);
    /// Whether the group and its direct children have an item of the draft that is not blocked.
    bool selectedScopeHasExecutableItems(const QString &groupId) const;
    /// The plan of the last apply exists and is applied, as the apply runner last read it.
    bool canUndoAudit() const;
    /// Re-runs the failed and pending items of the last apply's plan.
    QCoro::Task<void> retryAuditFailed();
    /// Moves the last apply's files back; the dock closes unless a file could not go back.
    QCoro::Task<void> rollbackAudit();
    /// Undoes the last apply through an undo plan, carrying on an undo that stopped part-way; the space becomes
    /// active again.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoAudit();
    /// Undoes from the result page: the dock closes, or lists the files the undo did not bring back.
    QCoro::Task<void> undoAuditFromResult();

    // The group plan without a review (audit_group_plan.cpp) -------------------------------------------------------

    /// A draft of the group plan from the space as stored: every group's members to its folder (its own or the
    /// generated default), checked against the disk, with no relation check, no renames, no conflict policies and
    /// no change of state. Read and built off the GUI thread.
    QCoro::Task<PlanBuilder::Draft> buildDraft() const;
    /// Plans and runs the group plan at once, without a review: all groups, or only the selected ones (their
    /// children not included). `exportMode` records the plan as an export and stores no default folders; it is
    /// allowed while the space places files but not in an archived space. A draft with a blocked item is refused
    /// by the engine. The report of the run; none when nothing ran or the run failed (the error is published).
    /// The review's and the result page's fields are left alone.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> apply(std::optional<QSet<QString>> selectedGroupIds,
                                                                   bool exportMode);

    /// `ApplyEngine::undo`, or, when the plan's earlier undo stopped part-way, a retry of that undo plan.
    static ApplyEngine::ExecutionReport undoOrRetryUndo(ApplyEngine &engine, const QString &planId,
                                                        const QDateTime &now);
    /// What one engine operation on the apply runner did.
    struct EngineRun
    {
        bool ended = false;
        /// None when the operation threw (the error is logged and kept).
        std::optional<ApplyEngine::ExecutionReport> report;
        std::exception_ptr error;
        /// The space's landed timeline, read after the operation succeeded; none when that read failed (logged).
        std::optional<std::vector<LandedTimelineStep>> landed;
        /// The run's plan items, read after the operation succeeded; none when that read failed (logged).
        std::optional<std::vector<PlanItemRecord>> items;
        /// The space's plans, read after the operation ended, failed or not; none when that read failed (logged).
        std::optional<std::vector<PlanRecord>> plans;
        /// The space's undoable applied plans, read after the operation ended, failed or not; none when that read
        /// failed (logged).
        std::optional<std::vector<PlanRecord>> undoable;
    };
    /// Runs `operation` on the apply runner and resumes on the GUI thread once it ended; null when the runner was
    /// busy (nothing started) or went meanwhile.
    QCoro::Task<std::shared_ptr<const EngineRun>>
    runOnApplyRunner(std::function<ApplyEngine::ExecutionReport(ApplyEngine &)> operation);
    // Selection move and flow move (audit_selection_move.cpp) -------------------------------------------------

    /// Set once by the owner, before any of the operations below runs.
    void setSelectionMoveHost(SelectionMoveHost &host) { m_selectionMoveHost = &host; }
    /// A selection move may start: the edit gate gives no refusal, nothing is in flight, no rename error, no apply
    /// result, the dock does not hold the space and no compare overlay is open.
    bool canBeginSelectionMove() const;
    /// Captures the selection as a selection move and shows its dialog.
    void beginSelectionMove();
    /// The dialog's edit (mode, common folder, group folders, scope, a row's folder); dropped outside the setup.
    void updateSelectionMove(const SelectionMove &edited);
    /// Stores the folder on the row's group or stage as an undoable step; nothing for the unstaged row and loose
    /// files, or outside the setup.
    void rememberSelectionMoveDestination(const SelectionMove::Target &target, const QString &directory);
    /// Resolves the selection move and builds its preflight.
    void previewSelectionMove(const PlanBuilder::FSProbe &probe);
    /// Leaves the review for the setup with every choice kept; nothing once a result exists.
    void returnToSelectionMoveSetup();
    /// Reviews moving a flow block's members (or one stage's) into the stages' folders.
    void requestMoveFlowMembers(const QString &blockId, const std::optional<QString> &stageId,
                                const PlanBuilder::FSProbe &probe);

    // Moving chosen files to one folder (audit_directory_move.cpp) --------------------------------------------

    /// Reviews moving the cards' files into `directory` (an absolute path): records `pendingDirectoryMove` and
    /// builds its preflight. Refused (silently) while order changes are refused, something is in flight, a rename
    /// error or an apply result is shown, or for no cards.
    void requestMoveToDirectory(const QSet<QString> &cardIds, const QString &directory,
                                const PlanBuilder::FSProbe &probe);
    /// The same for the member cards of a group whose files are present (ok or relocated); nothing when none is.
    void requestMoveGroupMembers(const QString &groupId, const QString &directory, const PlanBuilder::FSProbe &probe);

    // Taking applied plans back (audit_plan_undo.cpp) ----------------------------------------------------------

    // The engine operations below run on the apply runner, so the GUI thread never waits on the files. Each task
    // ends once the space's history and snapshot show the result; one that finds the runner busy does nothing.
    /// Undoes the newest applied plan that can still be undone and makes the space active again; none when nothing
    /// was done. A plan whose earlier undo stopped part-way has that undo plan retried instead.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoLastApply();
    /// Re-runs the failed and pending items of the newest plan of kind apply.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> retryFailed();
    /// Rolls the newest plan of kind apply back.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> rollback();
    /// The same for the plan a row of the operation history names: undone only while it can still be undone;
    /// retried or rolled back as the engine allows for its status.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoApplied(const QString &planId);
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> retryPlan(const QString &planId);
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> rollbackPlan(const QString &planId);

    /// An applied plan that Undo takes back, with the label of its row in the operation history.
    struct PlanUndo
    {
        QString planId;
        QString label;
        friend bool operator==(const PlanUndo &, const PlanUndo &) = default;
    };
    /// What Undo takes back instead of the canvas step before the requested cursor: the newest applied plan that
    /// can still be undone, when it ran after that step or no canvas step is left to undo. None: Undo moves the
    /// canvas timeline. Reads the undoable plans, the landed timeline and the canvas history.
    std::optional<PlanUndo> planForUndo() const;
    /// Whether an applied plan's undo may start now: the edit gate gives no refusal, no apply result is shown and
    /// no plan run is on the runner.
    bool canUndoPlanNow() const;
    /// Records what a file move, copy or trash of the space did, for the notice that offers to take it back.
    void reportFileMoveOutcome(const FileMoveOutcome &outcome);
    /// Takes the last file move, copy or trash back.
    QCoro::Task<void> revertLastFileMove();
    /// Retries the last revert that left failures.
    QCoro::Task<void> retryLastRevert();
    /// The notices of the last revert's failures and of the last file move were closed.
    void clearLastRevertFailure();
    void clearLastFileMoveOutcome();

    /// Takes the space's landed timeline that a plan run read after it ended.
    void adoptLandedTimeline(const std::vector<LandedTimelineStep> &landed);
    /// Reads the space's landed timeline again; a failed read is logged and the old list kept.
    void refreshLandedTimeline();
    /// Takes the undoable applied plans a plan run read on the runner after it ended; none (an unread stack) keeps
    /// the list. Either way a read begun earlier on a worker no longer counts.
    void adoptUndoableApplyStack(const std::optional<std::vector<PlanRecord>> &stack);
    /// Reads the landed timeline and the undoable applied plans on a worker and takes them, unless a plan run
    /// reported meanwhile (it read them after this read began). An unreadable landed timeline shows no landed runs,
    /// unreadable plans nothing to undo, until the next run reads them again. Called as the space opens.
    void readAppliedPlans();
    /// The undoable applied plans of a space; none when the read fails (logged). Worker-safe.
    static std::optional<std::vector<PlanRecord>> readUndoableApplyStack(ApplyEngine &engine,
                                                                         const QString &sessionId);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Audit::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Audit)

    void didSetAuditSessionActive(bool previous);

    // Group destinations (audit_destinations.cpp).
    /// The language of the interface, as generated names would take it.
    static CanonicalLanguage interfaceAnchor();
    /// The groups with every model-written folder that may not be used taken out.
    static std::vector<GroupRecord> withUsableDestinations(std::vector<GroupRecord> groups,
                                                           const PlanBuilder::FSProbe &probe);
    /// The groups of which at least one file of the plan landed directly in the group's folder of `dests`.
    static QSet<QString> landedDefaultGroupIds(const std::vector<PlanItemRecord> &items,
                                               const QHash<QString, QString> &refGroups,
                                               const QHash<QString, QString> &dests);
    /// On the runner: stores the folders of `dests` that files of the run landed directly in on those groups that
    /// have none of their own, in one write; answers what it stored (nothing when a read or the write failed, logged).
    static QHash<QString, QString> storeLandedDefaultDests(SessionStore &store, const QString &sessionId,
                                                           const std::vector<PlanItemRecord> &items,
                                                           const QHash<QString, QString> &refGroups,
                                                           const QHash<QString, QString> &dests);
    /// Takes in the default folders a run stored: facts without history entries.
    void adoptStoredDefaultDests(const QHash<QString, QString> &stored);
    /// On the runner: stores `dest` as the group's own folder (the user's), unless it is that already or the group
    /// is gone; answers whether it wrote (a failed read or write is logged and writes nothing).
    static bool storeGroupDestFact(SessionStore &store, const QString &sessionId, const QString &groupId,
                                   const QString &dest);
    /// Whether a destination adopts a generated group name: the language anchor is then fixed before the run, so
    /// that generated names stay in the language they were generated in.
    static bool adoptsGeneratedGroupNames(const std::vector<PlanBuilder::DraftItem> &items);
    /// Writes the folder as the user's; the group as it was before, none when nothing changed (failures logged).
    std::optional<GroupRecord> writeGroupDest(const QString &groupId, const std::optional<QString> &dest);

    // Preflight (audit_preflight.cpp).
    struct PreflightInput;
    /// Leaves a review that failed: closed for a direct move review, back to the plan page otherwise.
    void leaveFailedReview();
    /// The refusals shared by the two directory moves.
    bool directoryMoveRefused(const QString &directory) const;
    void startDirectoryMove(DirectoryMoveRequest request, const PlanBuilder::FSProbe &probe);
    void beginPreflightState(PreflightInput &input);
    /// Reads the space's groups and cards and works out each file's group, the nesting, the scope and the default
    /// folders, off the GUI thread.
    static void readPreflightSpace(PreflightInput &input);
    /// Publishes what the space's read gave: the group map, the nesting and the default folders.
    void adoptPreflightSpace(const PreflightInput &input);
    void startPreflightFlow(PreflightInput input);
    static QCoro::Task<void> runPreflight(FlowSlot::Flow flow, PreflightInput input);
    struct PreflightReads;
    /// Reads the relations and the space's card references, and the references of the scope closed over the
    /// relations that no card shows; worker-safe. Logs and keeps the first error.
    static std::shared_ptr<const PreflightReads> readPreflightRefs(const std::shared_ptr<DatabaseQueue> &db,
                                                                   const QString &sessionId,
                                                                   const QSet<QString> &scope);
    /// The draft and its relation precheck, built off the GUI thread from copies.
    static RelationPrecheck::Result checkPreflight(const PreflightInput &input,
                                                   const QList<RelationGroupWithMembers> &relations,
                                                   const QHash<QString, FileRefRecord> &fresh,
                                                   const std::vector<FileRefRecord> &cardRefs);
    /// Whether the build may go on; a build the edit gate refuses waits for a placement or leaves the review.
    bool preflightMayGoOn(const FlowSlot::Flow &flow, const PreflightInput &input);
    void failPreflight(const FlowSlot::Flow &flow, std::exception_ptr error);
    /// The language of generated names could not be read: the canvas hint says the data cannot be written.
    void failPreflightAnchor(const FlowSlot::Flow &flow, std::exception_ptr error);
    void publishPreflight(const FlowSlot::Flow &flow, RelationPrecheck::Result checked);
    /// Builds again with the stored probe, or the live one.
    void rebuildPreflight();

    // The group plan without a review (audit_group_plan.cpp).
    struct GroupPlan
    {
        PlanBuilder::Draft draft;
        /// Every group's default folder, the unplanned groups' included.
        QHash<QString, QString> dests;
        /// Each file's group (the last card with a group wins).
        QHash<QString, QString> refGroups;
        /// Why the language anchor could not be read (the plan is then empty).
        std::exception_ptr error;
    };
    /// Reads the space and builds the draft; worker-safe. `strictAnchor`: an unreadable language anchor stops the
    /// plan (else Chinese is taken).
    static GroupPlan readGroupPlan(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                   const PlanBuilder::FSProbe &probe, CanonicalLanguage interfaceAnchor,
                                   bool strictAnchor, const std::optional<QSet<QString>> &selectedGroupIds);

    // Applying (audit_apply.cpp).
    bool mayRunEngine() const;
    /// Whether the engine's refusal of a plan in another status than the operation needs reaches the dock.
    enum class StatusRefusal { Shown, LoggedOnly };
    /// Runs a dock operation on the runner with the run in flight meanwhile; adopts the landed timeline and
    /// publishes an error (a status refusal only when `refusal` says so; it is logged in any case).
    QCoro::Task<std::shared_ptr<const EngineRun>>
    runAuditOperation(std::function<ApplyEngine::ExecutionReport(ApplyEngine &)> operation,
                      StatusRefusal refusal = StatusRefusal::Shown);
    QSet<QString> scopeWithDirectChildren(const QSet<QString> &groupIds) const;
    void finishEmptyApply(int base, bool direct);
    /// On the runner: fixes the language anchor (when given), then runs `run` inside the space's applying status,
    /// which ends on every path that began it (a failed end is logged). A space another run holds applying refuses
    /// with the store's error and stays so. Throws what the store or `run` throws.
    static ApplyEngine::ExecutionReport
    whileApplying(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                  std::optional<CanonicalLanguage> anchor,
                  const std::function<ApplyEngine::ExecutionReport(SessionStore &)> &run);
    /// A plan's items as the engine reads them; none when the read fails (logged).
    static std::vector<PlanItemRecord> readItems(ApplyEngine &engine, const QString &planId);
    void refreshApplyDetails(const std::optional<std::vector<PlanItemRecord>> &items);
    /// `items`: the rolled-back plan's items as the runner read them (none when unread).
    void showRollbackOutcome(const ApplyEngine::ExecutionReport &report,
                             const std::optional<std::vector<PlanItemRecord>> &items);
    /// The undo's report (none when it failed) and the undo plan's items as the runner read them.
    using UndoRun = std::pair<std::optional<ApplyEngine::ExecutionReport>, std::optional<std::vector<PlanItemRecord>>>;
    QCoro::Task<UndoRun> runUndo();
    /// `items`: the undo plan's items as the runner read them (none when unread).
    void showUndoOutcome(const ApplyEngine::ExecutionReport &report,
                         const std::optional<std::vector<PlanItemRecord>> &items);
    /// Takes whether the last apply's plan is applied from the plans a run read.
    void adoptPlanStatuses(const std::optional<std::vector<PlanRecord>> &plans);

    // Taking applied plans back (audit_plan_undo.cpp).
    /// The newest plan of kind apply; none when there is none or the plans cannot be read. On the runner.
    static std::optional<PlanRecord> lastApplyKindPlan(ApplyEngine &engine, const QString &sessionId);
    /// The space's applied plan of that id; nothing for another space's plan or one of another kind.
    static std::optional<PlanRecord> applyKindPlanOf(ApplyEngine &engine, const QString &sessionId, const QString &planId);
    /// Takes the landed timeline that an engine run read after it succeeded.
    void adoptLandedTimelineOf(const EngineRun &run);
    /// Undoes `planId`, or the newest undoable applied plan.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> undoApplyOf(std::optional<QString> planId);
    /// Takes the landed timeline read as the space opened: its steps ran before this session's canvas steps.
    void adoptOpeningLandedTimeline(const std::vector<LandedTimelineStep> &landed);
    /// Runs `operation` (retry, rollback) on `planId`, or on the newest plan of kind apply; none when there is none.
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> runOnApplyKindPlan(
        std::optional<QString> planId,
        std::function<ApplyEngine::ExecutionReport(ApplyEngine &, const QString &planId, const QDateTime &now)>
            operation);

    /// For each plan that ran since the space opened, the id of the newest canvas step recorded before its last
    /// run landed (0: none): what orders the plan against the canvas steps.
    QHash<QString, qint64> m_landedAfterCanvasStep;
    /// The newest landed step known; none until the first landed timeline is in.
    std::optional<qint64> m_newestLandedStepId;

    /// Moves on at every adoption of a stack a plan run read: a read begun before one is stale.
    quint64 m_undoableStackAdoptions = 0;
    const SpaceContext &m_space;
    const EditGate &m_gate;
    CanvasHistory &m_history;
    Host &m_host;
    std::weak_ptr<Audit> m_self;
    FlowSlot m_preflightFlow;
    SelectionMoveHost *m_selectionMoveHost = nullptr;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/audit/audit_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
