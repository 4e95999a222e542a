#pragma once

// The canvas history of an open space: the undo stack and its cursor, the recording of canvas steps, the restore
// queue with its single worker, and what a move of the cursor writes besides the canvas (created files, shelf
// placements, other spaces).

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/created_file_replay.h"
#include "kit/coordinator/core/created_file_replayer.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/database/database_stamp.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/vocabulary/canvas_timeline_step.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace zelvo {

class CanvasRowCache;
class CanvasTimelineRestoreHooks;
class Clock;
class Database;
class DatabaseQueue;
class EditGate;
class OwnFileOperations;
class SafeFileOperations;
class SessionStore;
class SpaceContext;
class ShelfPlacementWriter;
struct LoadedSnapshot;
struct ShelfItemRecord;

/// Lives on the GUI thread, owned by the coordinator of its space; every entry point asserts the thread. Publishes
/// its fields as the coordinator does: `fieldChanged` at once, one coalesced `changed` per event-loop turn.
class CanvasHistory final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the history, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the history needs of the space it belongs to beyond its context and edit gate.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;

        /// Creates an empty file at a path, never replacing one; throws `PosixError`. Called on a worker.
        virtual CreateEmptyFileExclusively emptyFileCreation() const = 0;
        /// The volume that holds a path; none when unknown. Called on a worker.
        virtual VolumeLookup volumeLookup() const = 0;

        /// Reloads and publishes the snapshot.
        virtual void rebuild(RebuildReason reason, bool animate) = 0;
        /// Reads the snapshot again on a worker and publishes it, as a reload does; the view keeps showing the last
        /// one until it is in.
        virtual void requestReload(RebuildReason reason) = 0;
        /// Publishes a snapshot read on a worker, with the stamp it reflects (none when a write raced the read) and
        /// its changes against the snapshot published as its basis says.
        virtual void publishLoaded(RebuildReason reason, bool animate, LoadedSnapshot loaded) = 0;
        /// How many snapshots were published so far: the basis of a snapshot loaded on a worker.
        virtual qint64 publicationCount() const = 0;
        /// The space's stored canvas rows kept between edits: a step without a baseline starts from them.
        virtual CanvasRowCache &canvasRows() = 0;
        /// A rename or organise flow, or an unread rename error or apply result, holds the timeline.
        virtual bool isTimelineHeldByFlows() const = 0;
        /// The compare overlay is open.
        virtual bool isCompareOpen() const = 0;

        /// Shows the canvas hint; a reason drops the detail.
        virtual void showCanvasHint(const QString &hint, const std::optional<ReportedError> &reason = {},
                                    const std::optional<QString> &detail = {}) = 0;
        /// Files changed on disk while their cards were away: their pictures and details are read again.
        virtual void filesChangedOnDisk() = 0;
        /// A restore wrote shelf placements.
        virtual void shelfChanged() = 0;
        /// Files came back: the folder watcher, when it runs, starts over so that it sees them.
        virtual void restartWatching() = 0;
    };

    CanvasHistory(const SpaceContext &space, const EditGate &gate, Host &host, QObject *parent = nullptr);
    ~CanvasHistory() override;

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released.
    void setSelf(std::weak_ptr<CanvasHistory> self);

    // Fields ------------------------------------------------------------------------------------------------------

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD

    /// Whether writes of the field notify observers.
    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Step recording ------------------------------------------------------------------------------------------------

    /// Runs one canvas edit of the operation whose step row is `row` as a recorded step: takes the state before it
    /// from the kept canvas rows, which read only what changed since they were last read (or takes `baseline`), runs
    /// `body`, and records, discards the redo region or does nothing as the body's
    /// outcome says. A step inside a step only marks the outer step dirty. `body` returns (result,
    /// `CanvasStepOutcome`), or the outcome alone, and the step answers that result (or nothing). When the state
    /// before cannot be captured the row's policy decides; when the body throws a `std::exception` the error is
    /// logged, the snapshot rebuilt and the step counts as unchanged. An aborted or failed step answers the row's
    /// value: false, none, or the row's text for an optional text.
    template<typename Body>
    auto step(const CanvasStepRow &row, const std::optional<CanvasUndoSnapshot> &baseline, Body &&body);
    template<typename Body>
    auto step(const CanvasStepRow &row, Body &&body)
    {
        return step(row, std::optional<CanvasUndoSnapshot>(), std::forward<Body>(body));
    }
    /// The groups, cards and associations of the space stamped with `now`, read from the database; nothing (logged)
    /// when a read fails.
    std::optional<CanvasUndoSnapshot> captureCanvasSnapshot(const QDateTime &now) const;
    /// Drops the entries at and after the cursor and the head snapshot; the cursor ends at the stack's end.
    void truncateCanvasRedoRegion();
    /// Bumps the restore generations, cancels the restore task and empties the queued timeline targets (those held
    /// for a background placement too).
    void cancelPendingHistoryRestore();
    /// A background placement (files arriving in a watched folder) is about to write the canvas: the move under way
    /// stops and the queued requests are held. Once the placement has ended they are carried out against the steps
    /// it left, each still meaning the step the person asked for; one that no longer can be is dropped with a hint.
    void holdPendingHistoryRestore();
    /// Forgets every step: the stack empties and the cursor stands at the start (an archived space keeps none).
    void clear();
    /// Files of the space changed through a plan (applied, trashed, retried, rolled back or undone): a newer action
    /// than every canvas step, so queued restores are dropped and the redo region goes, as after a recorded step.
    void fileChangeLanded();
    /// The most canvas steps kept per space.
    static constexpr int maxCanvasUndoEntries = 50;

    // Timeline ------------------------------------------------------------------------------------------------------

    /// The undo stack as timeline steps, oldest first. Reads `canvasUndoStack`.
    QList<CanvasTimelineStep> canvasTimeline() const;
    /// The step the canvas is at (cursor − 1); none at the starting point. Reads `canvasTimelineCursor`.
    std::optional<qsizetype> canvasTimelineCurrentIndex() const;
    /// The cursor the timeline reaches once the queued restores are done.
    qint64 requestedHistoryCursor() const;
    bool canUndoCanvasMutation() const;
    bool canRedoCanvasMutation() const;
    /// Whether the edit gate lets the cursor move to `target`.
    bool canMoveCanvasTimelineCursor(qint64 target) const;
    /// The step at `position` only changes how groups or cards are shown (collapse, preview).
    bool isOrderPreservingCanvasMutation(qint64 position) const;
    /// Restores the canvas to `target`; true when the cursor now stands there. The reads, the files and the writes
    /// of the move run on a worker; the move goes on from the event loop after each.
    QCoro::Task<bool> moveCanvasTimelineCursor(qint64 target);
    /// Moves at once to the step (none: the starting point), bypassing the queue.
    QCoro::Task<bool> scrubCanvasTimeline(std::optional<qint64> stepIndex);
    /// Queues a move to the step (none: the starting point).
    void requestCanvasTimelineScrub(std::optional<qint64> stepIndex);
    /// Queues a move to `target`; the single restore worker carries the queue out in order.
    void enqueueHistoryRestore(qint64 target);
    QCoro::Task<bool> redoCanvasMutation();
    /// One canvas step back.
    QCoro::Task<bool> undoCanvasMutation();
    /// The canvas view's Undo and Redo actions and their menu validation.
    bool canvasViewCanUndoCanvasMutation() const;
    bool canvasViewCanRedoCanvasMutation() const;
    bool canvasViewUndoCanvasMutation();
    bool canvasViewRedoCanvasMutation();
    /// Writes the snapshot, the placement steps and the extra writes back in one transaction and rebuilds.
    bool restoreCanvasState(const CanvasUndoSnapshot &snapshot,
                            const std::vector<CanvasPlacementState> &placementSteps,
                            const std::function<void(Database &)> &extraWrites = {});

    // Shelf and other spaces ----------------------------------------------------------------------------------------

    /// The other spaces that a move to `target` writes to: those of the transfers it crosses.
    QSet<QString> crossSpaceDestinations(qint64 target) const;
    /// The name of one of `destinations` that is archived or applying, so that a move may not write to it; none when
    /// none is (or the spaces cannot be read, logged). Reads the database: a move asks it on its worker.
    static std::optional<QString> crossSpaceReplayBlocker(const std::shared_ptr<DatabaseQueue> &db,
                                                          const QSet<QString> &destinations);
    /// The shelf and card placements to write with a move from `cursor` to `target` along `stack` whose snapshot is
    /// `destination`, given the cards of the space now. Works on values only: a move works them out on its worker.
    static std::vector<CanvasPlacementState> canvasPlacementSteps(const CanvasUndoEntryList &stack, qint64 cursor,
                                                                  qint64 target, const CanvasUndoSnapshot &destination,
                                                                  const QList<CardRecord> &liveCards);
    /// The card side of every shelf transition the move crosses, folded into one state; none when empty.
    static std::optional<CanvasPlacementState> composedCardPlacement(const CanvasUndoEntryList &stack, qint64 cursor,
                                                                     qint64 target,
                                                                     const CanvasUndoSnapshot &destination,
                                                                     const QList<CardRecord> &liveCards);
    /// The writes on other spaces that a move to `target` carries; empty when it crosses no transfer to a space.
    std::function<void(Database &)> crossSpaceExtraWrites(qint64 target) const;

    // Files -------------------------------------------------------------------------------------------------------

    /// Removes the item at `path` only while it is the empty regular file with this device and inode; 0 or an errno.
    /// The removal is recorded in `own` first, when given, so the folder watcher knows it for ours. Disk work: call
    /// it off the GUI thread.
    static int removeFreshEmptyFile(const QString &path, qint64 device, qint64 inode, OwnFileOperations *own = nullptr);

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::CanvasHistory::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
    friend class CanvasHistoryTesting;

#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(CanvasHistory)

    /// Leaves the step state idle however a step's body ends.
    class StepScope;
    // Step recording: the untyped core of `step`. `run` runs the body and answers its outcome; it is not called
    // when the step is aborted.
    void runCanvasStep(CaptureFailureMode mode, const std::optional<CanvasUndoSnapshot> &baseline,
                       const std::function<CanvasStepOutcome()> &run);
    /// `runCanvasStep` without taking up the requests whose background write ended inside the step.
    void runCanvasStepScoped(CaptureFailureMode mode, const std::optional<CanvasUndoSnapshot> &baseline,
                             const std::function<CanvasStepOutcome()> &run);
    /// Takes up the held requests once the step in which their background write ended has been recorded.
    void resumeHeldAfterStep();
    /// Runs a step's body; a `std::exception` it throws is logged, the snapshot rebuilt and the outcome unchanged.
    CanvasStepOutcome runStepBody(const std::function<CanvasStepOutcome()> &run);
    /// The state before a step without a baseline, from the kept rows, stamped now; nothing (logged) when they
    /// cannot be read.
    std::optional<CanvasUndoSnapshot> captureStepState();
    /// `cardsVersion` is the kept rows' version of the snapshot's cards (-1 when they are not the rows kept then).
    void recordCanvasStep(const CanvasUndoSnapshot &snapshot, qint64 cardsVersion,
                          CanvasStepOutcome::Recorded &&recorded);
    /// Shares the cards of a new entry's state with the last entry's, through the kept rows' journal of what changed
    /// when it reaches back to that entry's cards, else by comparing every card.
    void shareCardsWithLastEntry(QList<CardRecord> &cards, const QList<CardRecord> &previous, qint64 cardsVersion);

    // Moving the cursor. `task` is the restore worker's handle, empty for a move started directly. A move whose
    // canvas was written by someone else between its read and its write (a heal, a reload's writer) starts over
    // from a fresh read, a few times, then gives up with a hint.
    static QCoro::Task<bool> moveCanvasTimelineCursorWith(std::weak_ptr<CanvasHistory> weak, qint64 target,
                                                          TaskHandle task);
    /// How one attempt at a move ended.
    enum class MoveAttempt { Moved, Refused, Raced };
    static QCoro::Task<MoveAttempt> attemptCursorMove(std::weak_ptr<CanvasHistory> weak, qint64 target,
                                                      TaskHandle task);
    /// The most attempts of one move whose canvas keeps being written under it.
    static constexpr int maxRacedMoveAttempts = 3;
    /// Empties the queue as `cancelPendingHistoryRestore` does; `keepHeld` keeps the requests held for a placement.
    void cancelQueuedHistoryRestore(bool keepHeld);
    /// The placement ended: the held requests, mapped onto the steps now, go back to the queue.
    void resumeHeldHistoryRestore();
    /// New files are being placed, or an edit's writes run on a worker: the canvas is written in the background.
    bool isCanvasBusyInBackground() const;
    /// What a cursor move has established on the GUI thread, phase by phase.
    struct CursorMove;
    /// The refusals of a move before it reads anything; none shows a hint. The spaces that a move writes to besides
    /// its own are checked on the worker.
    bool isCursorMoveRefused(qint64 target, const TaskHandle &task) const;
    /// Shows the hint of a move that a space it would write to blocks; whether one does.
    bool refuseBlockedCursorMove(const std::optional<QString> &blocker) const;
    /// Whether the move may go on after an await: nothing it relied on changed meanwhile.
    bool isCursorMoveStillValid(const CursorMove &move, const TaskHandle &task) const;
    /// What a move's worker plans from: the steps and the cursor when the move began, its target and the head.
    struct CursorMovePlanInput
    {
        CanvasUndoEntryList stack;
        qint64 cursor = 0;
        qint64 target = 0;
        std::optional<CanvasUndoSnapshot> head;
    };
    /// The canvas the move starts from and what follows from it: the destination, the placements and the files to
    /// verify.
    struct CursorMovePlan
    {
        CanvasUndoSnapshot before;
        CanvasUndoSnapshot destination;
        std::vector<CanvasPlacementState> placementSteps;
        QSet<QString> refsToVerify;
        QSet<QString> shelfRefIds;
    };
    /// What a move's worker read before it plans: the space among the transfers' destinations that blocks the move,
    /// and the plan.
    struct CursorMoveRead
    {
        std::optional<QString> blocker;
        std::optional<CursorMovePlan> plan;
    };
    /// Plans the move from the canvas read on the worker (`before`); none when the move cannot go on. Works on
    /// values only: runs on the history's worker.
    static std::optional<CursorMovePlan> planCursorMove(const CursorMovePlanInput &input,
                                                        std::optional<CanvasUndoSnapshot> before);
    /// Takes the plan of a move that is still valid: the head (when the cursor leaves it) and the move's plan.
    void adoptCursorMovePlan(CursorMove &move, CursorMovePlan plan);
    /// Checks the files that will reappear against the disk; false when the move cannot go on.
    static QCoro::Task<bool> verifyCursorMoveFiles(std::weak_ptr<CanvasHistory> weak, std::shared_ptr<CursorMove> move,
                                                   TaskHandle task);
    /// Replays the created files and writes the canvas on a worker, then publishes what it wrote.
    static QCoro::Task<bool> writeCursorMove(std::weak_ptr<CanvasHistory> weak, std::shared_ptr<CursorMove> move,
                                             TaskHandle task);
    static QCoro::Task<bool> runHistoryRestoreWorker(std::weak_ptr<CanvasHistory> weak, qint64 queueGeneration,
                                                     TaskHandle task);
    /// The refusals of a move that concern the edit gate and the other flows of the space.
    bool isCursorMoveRefusedByFlows(qint64 target) const;
    /// The entries a move from the cursor to `target` crosses: [min, max).
    std::pair<qsizetype, qsizetype> crossedRange(qint64 target) const;
    static std::pair<qsizetype, qsizetype> crossedRange(const CanvasUndoEntryList &stack, qint64 cursor, qint64 target);

    // Created-file replay (undo trashes the file a step created, redo brings it back), carried out on a worker by
    // a `CreatedFileReplayer`.
    std::vector<CreatedFileReplayStep> createdFileReplaySteps(qint64 target) const;
    /// What the replayer of a move reaches: copies taken on the GUI thread.
    CreatedFileReplayer::Services createdFileReplayServices() const;
    static void commitCreatedFileReplay(const std::vector<CreatedFileReplayCell> &cells);
    /// Reveals the groups and cards a restore brought back, given the rows it overwrote.
    void revealRestored(const CanvasUndoSnapshot &snapshot,
                        const std::optional<std::pair<QList<GroupRecord>, QList<CardRecord>>> &overwritten);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    Host &m_host;
    std::weak_ptr<CanvasHistory> m_self;
    /// Requests held while a background placement writes: their targets and the cursor and steps they count from.
    struct HeldRestore
    {
        QList<qint64> targets;
        qint64 cursor = 0;
        QList<qint64> entryIds;
    };
    std::optional<HeldRestore> m_heldRestore;
    /// The background write holding `m_heldRestore` ended inside a step: resumed once the step's scope has ended.
    bool m_resumeHeldAfterStep = false;
    /// The cards of the last entry's state while they are the very list the kept rows held at `cardsVersion` (the
    /// list is held, so that no other list can take its place unnoticed); -1 for none.
    struct LastEntryCards
    {
        QList<CardRecord> cards;
        qint64 cardsVersion = -1;
    } m_lastEntryCards;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
};

template<typename Body>
auto CanvasHistory::step(const CanvasStepRow &row, const std::optional<CanvasUndoSnapshot> &baseline, Body &&body)
{
    using Returned = std::invoke_result_t<Body &>;
    if constexpr (std::is_convertible_v<Returned, CanvasStepOutcome>) {
        Q_ASSERT_X(row.policy != CaptureFailureMode::Abort || row.abortValue == u"none", "CanvasHistory::step",
                   "the row's abort value does not suit a step without result");
        runCanvasStep(row.policy, baseline, [&]() -> CanvasStepOutcome { return body(); });
    } else {
        using Result = std::remove_cvref_t<std::tuple_element_t<0, Returned>>;
        std::optional<Result> result;
        runCanvasStep(row.policy, baseline, [&]() -> CanvasStepOutcome {
            auto [value, outcome] = body();
            result.emplace(std::move(value));
            return outcome;
        });
        if (!result)
            return failedStepValue<Result>(row);
        return std::move(*result);
    }
}

} // namespace zelvo
