// The canvas timeline: undo, redo and jumps along the recorded steps, carried out one after another by a single
// restore worker, with the files that will reappear verified against the disk before anything is written.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_timeline_reveal.h"
#include "kit/coordinator/core/canvas_timeline_restore_hooks.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/created_file_replayer.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/coordinator/core/settled_canvas_read.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"
#include "kit/base/pooled_run.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>


#include <algorithm>
#include <stop_token>

namespace zelvo {

namespace {

bool isCancelled(const TaskHandle &task) { return task && task.isCancelled(); }

QList<qint64> entryIds(const CanvasUndoEntryList &stack)
{
    QList<qint64> ids;
    for (const CanvasUndoEntry &entry : stack)
        ids.append(entry.id);
    return ids;
}

bool sameCanvas(const CanvasUndoSnapshot &a, const CanvasUndoSnapshot &b)
{
    return a.groups == b.groups && a.cards == b.cards && a.associations == b.associations;
}

} // namespace

// Projections ---------------------------------------------------------------------------------------------------

QList<CanvasTimelineStep> CanvasHistory::canvasTimeline() const
{
    assertGuiThread();
    QList<CanvasTimelineStep> steps;
    steps.reserve(m_canvasUndoStack.size());
    for (const CanvasUndoEntry &entry : m_canvasUndoStack)
        steps.append(CanvasTimelineStep{entry.id, entry.label, entry.kind, entry.snapshot.createdAt});
    return steps;
}

std::optional<qsizetype> CanvasHistory::canvasTimelineCurrentIndex() const
{
    assertGuiThread();
    if (m_canvasTimelineCursor <= 0)
        return std::nullopt;
    return qsizetype(m_canvasTimelineCursor - 1);
}

qint64 CanvasHistory::requestedHistoryCursor() const
{
    assertGuiThread();
    if (!m_pendingHistoryTargets.isEmpty())
        return m_pendingHistoryTargets.last();
    // Requests held for a background write left the queue: the next one counts from the last of them, while they
    // are counted against the steps shown now (else it is refused with a hint once held).
    if (m_heldRestore && !m_heldRestore->targets.isEmpty() && m_canvasTimelineCursor == m_heldRestore->cursor
        && entryIds(m_canvasUndoStack) == m_heldRestore->entryIds)
        return m_heldRestore->targets.last();
    return m_canvasTimelineCursor;
}

// Availability --------------------------------------------------------------------------------------------------

bool CanvasHistory::isOrderPreservingCanvasMutation(qint64 position) const
{
    assertGuiThread();
    if (position < 0 || position >= m_canvasUndoStack.size())
        return false;
    const CanvasOperationKind kind = m_canvasUndoStack.at(position).kind;
    return kind == CanvasOperationKind::ToggleCollapse || kind == CanvasOperationKind::TogglePreview;
}

bool CanvasHistory::canMoveCanvasTimelineCursor(qint64 target) const
{
    assertGuiThread();
    if (m_gate.isIngestPlacementInFlight())
        return false;
    if (m_gate.orderChangeAvailability().isAvailable())
        return true;
    const qint64 cursor = m_canvasTimelineCursor;
    return (cursor == target + 1 && isOrderPreservingCanvasMutation(cursor - 1))
        || (target == cursor + 1 && isOrderPreservingCanvasMutation(cursor));
}

bool CanvasHistory::canUndoCanvasMutation() const
{
    assertGuiThread();
    const qint64 requested = requestedHistoryCursor();
    if (m_gate.isIngestPlacementInFlight() || m_host.isTimelineHeldByFlows() || requested == 0)
        return false;
    return m_gate.orderChangeAvailability().isAvailable() || isOrderPreservingCanvasMutation(requested - 1);
}

bool CanvasHistory::canRedoCanvasMutation() const
{
    assertGuiThread();
    const qint64 requested = requestedHistoryCursor();
    if (m_gate.isIngestPlacementInFlight() || m_host.isTimelineHeldByFlows() || requested >= m_canvasUndoStack.size())
        return false;
    return m_gate.orderChangeAvailability().isAvailable() || isOrderPreservingCanvasMutation(requested);
}

bool CanvasHistory::canvasViewCanUndoCanvasMutation() const
{
    return !m_host.isCompareOpen() && canUndoCanvasMutation();
}

bool CanvasHistory::canvasViewCanRedoCanvasMutation() const
{
    return !m_host.isCompareOpen() && canRedoCanvasMutation();
}

// Entry points --------------------------------------------------------------------------------------------------

bool CanvasHistory::canvasViewUndoCanvasMutation()
{
    if (!canvasViewCanUndoCanvasMutation())
        return false;
    enqueueHistoryRestore(requestedHistoryCursor() - 1);
    return true;
}

bool CanvasHistory::canvasViewRedoCanvasMutation()
{
    if (!canvasViewCanRedoCanvasMutation())
        return false;
    enqueueHistoryRestore(requestedHistoryCursor() + 1);
    return true;
}

void CanvasHistory::requestCanvasTimelineScrub(std::optional<qint64> stepIndex)
{
    assertGuiThread();
    if (m_host.isCompareOpen() || m_host.isTimelineHeldByFlows())
        return;
    const qint64 target = stepIndex ? *stepIndex + 1 : 0;
    if (target < 0 || target > m_canvasUndoStack.size() || target == requestedHistoryCursor())
        return;
    enqueueHistoryRestore(target);
}

QCoro::Task<bool> CanvasHistory::scrubCanvasTimeline(std::optional<qint64> stepIndex)
{
    assertGuiThread();
    if (!stepIndex)
        return moveCanvasTimelineCursor(0);
    if (*stepIndex < 0 || *stepIndex >= m_canvasUndoStack.size())
        return []() -> QCoro::Task<bool> { co_return false; }();
    return moveCanvasTimelineCursor(*stepIndex + 1);
}

QCoro::Task<bool> CanvasHistory::redoCanvasMutation() { return moveCanvasTimelineCursor(m_canvasTimelineCursor + 1); }

QCoro::Task<bool> CanvasHistory::undoCanvasMutation()
{
    return moveCanvasTimelineCursor(m_canvasTimelineCursor - 1);
}

QCoro::Task<bool> CanvasHistory::moveCanvasTimelineCursor(qint64 target)
{
    assertGuiThread();
    return moveCanvasTimelineCursorWith(m_self, target, TaskHandle());
}

// The restore queue ---------------------------------------------------------------------------------------------

void CanvasHistory::enqueueHistoryRestore(qint64 target)
{
    assertGuiThread();
    IntList targets = m_pendingHistoryTargets;
    targets.append(target);
    setPendingHistoryTargets(targets);
    if (m_historyRestoreTask)
        return;
    const TaskHandle task = TaskHandle::started();
    setHistoryRestoreTask(task);
    // The request returns at once; the worker starts on a later turn of the event loop, through the clock so that
    // tests decide when.
    const std::weak_ptr<CanvasHistory> weak = m_self;
    const qint64 queueGeneration = m_historyQueueGeneration;
    m_space.services().clock->schedule(Clock::Duration(0), [weak, queueGeneration, task] {
        const auto self = weak.lock();
        if (!self)
            return;
        QCoro::connect(runHistoryRestoreWorker(weak, queueGeneration, task), self.get(), [](bool) {});
    });
}

bool CanvasHistory::isCanvasBusyInBackground() const
{
    return m_gate.isIngestPlacementInFlight() || m_gate.isBackgroundEditInFlight();
}

void CanvasHistory::holdPendingHistoryRestore()
{
    assertGuiThread();
    if (m_heldRestore && !m_pendingHistoryTargets.isEmpty()) {
        // Asked for since the hold: kept with the held ones while counted against the same steps.
        if (m_canvasTimelineCursor == m_heldRestore->cursor && entryIds(m_canvasUndoStack) == m_heldRestore->entryIds)
            m_heldRestore->targets.append(m_pendingHistoryTargets);
        else
            m_host.showCanvasHint(TimelineLocalization::canvasChangedMeanwhile());
    } else if (!m_heldRestore && !m_pendingHistoryTargets.isEmpty())
        m_heldRestore = HeldRestore{m_pendingHistoryTargets, m_canvasTimelineCursor, entryIds(m_canvasUndoStack)};
    cancelQueuedHistoryRestore(true);
}

void CanvasHistory::resumeHeldHistoryRestore()
{
    assertGuiThread();
    Q_ASSERT(m_heldRestore);
    const HeldRestore held = *std::exchange(m_heldRestore, std::nullopt);
    const QList<qint64> ids = entryIds(m_canvasUndoStack);
    // A position counted from the held steps is the state right after one of them (or the start): the same step's
    // place among the steps now, none when the placement let it go.
    const auto mapped = [&](qint64 position) -> std::optional<qint64> {
        if (position <= 0)
            return 0;
        if (position > held.entryIds.size())
            return std::nullopt;
        const qsizetype index = ids.indexOf(held.entryIds.at(position - 1));
        return index < 0 ? std::nullopt : std::optional<qint64>(index + 1);
    };
    QList<qint64> targets;
    for (const qint64 target : held.targets) {
        const std::optional<qint64> now = mapped(target);
        if (!now) {
            targets.clear();
            break;
        }
        targets.append(*now);
    }
    // The requests still mean what was asked only from where they were counted (or past the first of them, when the
    // move under way had landed): a step recorded on top (a placement as a group) would be undone in their stead.
    const std::optional<qint64> from = mapped(held.cursor);
    if (!targets.isEmpty() && from == m_canvasTimelineCursor) {
        // as counted
    } else if (!targets.isEmpty() && targets.first() == m_canvasTimelineCursor) {
        targets.removeFirst();
    } else {
        targets.clear();
        m_host.showCanvasHint(TimelineLocalization::canvasChangedMeanwhile());
        return;
    }
    if (targets.isEmpty())
        return;
    if (!canMoveCanvasTimelineCursor(targets.first()) || m_host.isTimelineHeldByFlows() || m_host.isCompareOpen()) {
        m_host.showCanvasHint(TimelineLocalization::canvasChangedMeanwhile());
        return;
    }
    for (const qint64 target : targets)
        enqueueHistoryRestore(target);
}

QCoro::Task<bool> CanvasHistory::runHistoryRestoreWorker(std::weak_ptr<CanvasHistory> weak,
                                                              qint64 queueGeneration, TaskHandle task)
{
    // Whoever changed the generation owns the queue and the task field now: a superseded worker touches neither.
    const auto superseded = [&](const std::shared_ptr<CanvasHistory> &self) {
        return !self || task.isCancelled() || self->m_historyQueueGeneration != queueGeneration;
    };
    for (;;) {
        qint64 target = 0;
        {
            const auto self = weak.lock();
            if (superseded(self)) {
                task.finish();
                co_return false;
            }
            if (self->m_pendingHistoryTargets.isEmpty()) {
                self->setHistoryRestoreTask({});
                task.finish();
                co_return true;
            }
            if (self->isCanvasBusyInBackground()) {
                // Taken up once the background write has ended, counted from where the requests were made.
                self->holdPendingHistoryRestore();
                task.finish();
                co_return false;
            }
            target = self->m_pendingHistoryTargets.first();
        }
        // The target stays queued while it is carried out, so `requestedHistoryCursor` counts from the queue's end.
        const bool moved = co_await moveCanvasTimelineCursorWith(weak, target, task);
        const auto self = weak.lock();
        if (superseded(self)) {
            task.finish();
            co_return false;
        }
        if (!moved && self->isCanvasBusyInBackground()) {
            self->holdPendingHistoryRestore();
            task.finish();
            co_return false;
        }
        if (!moved) {
            // The remaining targets were counted from a position the canvas never reached.
            self->setPendingHistoryTargets({});
            self->setHistoryRestoreTask({});
            task.finish();
            co_return false;
        }
        IntList rest = self->m_pendingHistoryTargets;
        rest.removeFirst();
        self->setPendingHistoryTargets(rest);
    }
}

// Moving the cursor ---------------------------------------------------------------------------------------------
//
// A move reads the canvas it starts from, verifies the files that will reappear and writes the destination, each on
// the history's worker; the GUI thread decides between them and publishes. Each await goes on from a later turn of
// the event loop (`settledOnLaterTurn`), however fast the worker answered: the move hands the GUI thread back and
// re-checks what happened meanwhile, and never goes on inside the call that started it. After every await the move goes on only
// while nothing it relied on changed: the cursor, the steps, the generation and what holds the timeline.

struct CanvasHistory::CursorMove
{
    qint64 target = 0;
    /// The restore generation the move took; a newer move takes another.
    qint64 generation = 0;
    qint64 cursorBefore = 0;
    QList<qint64> idsBefore;
    QDateTime now;
    CanvasUndoSnapshot before;
    CanvasUndoSnapshot destination;
    std::vector<CanvasPlacementState> placementSteps;
    /// The files of cards that will reappear and of the shelf items the placements touch.
    QSet<QString> refsToVerify;
    QSet<QString> shelfRefIds;
    /// The canvas was written by someone else after the move read it, while nothing of the history changed: the move
    /// may start over from a fresh read.
    bool raced = false;
};

namespace {

/// The history's worker: one thread, so that the reads and writes of moves run in the order they were started.
QThreadPool &historyMovePool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("canvas history"), QThread::NormalPriority, 1);
    return pool;
}

std::optional<CanvasUndoSnapshot> historyReadCanvas(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                                    const QDateTime &now)
{
    try {
        return db->read([&](Database &d) { return readCanvasUndoSnapshot(d, sessionId, now); });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    } catch (...) {
        logCoordinatorError(std::current_exception());
    }
    return std::nullopt;
}

std::vector<FileRefRecord> historyFileRefs(DatabaseQueue &db, const QSet<QString> &ids)
{
    return db.read([&](Database &d) {
        std::vector<FileRefRecord> refs;
        for (const QString &id : ids) {
            if (std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(d, id))
                refs.push_back(std::move(*ref));
        }
        std::sort(refs.begin(), refs.end(), [](const FileRefRecord &a, const FileRefRecord &b) { return a.id < b.id; });
        return refs;
    });
}

/// The shelf items of the file references; none (logged) when the read fails.
std::optional<std::vector<ShelfItemRecord>> historyShelfItems(DatabaseQueue &db, const QSet<QString> &fileRefIds)
{
    try {
        return db.read([&](Database &d) {
            std::vector<ShelfItemRecord> items;
            for (const Row &row : d.fetchAll(QStringLiteral("SELECT * FROM shelf_items ORDER BY id"))) {
                ShelfItemRecord item = ShelfItemRecord::fromRow(row);
                if (fileRefIds.contains(item.fileRefId))
                    items.push_back(std::move(item));
            }
            return items;
        });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    return std::nullopt;
}

/// What the worker found while it verified the files of a move, read in the order the checks use it.
struct HistoryMoveVerification
{
    std::optional<std::vector<ShelfItemRecord>> shelfItems;
    bool refsReadFailed = false;
    FileRefDriftReconciler::Result reconciled;
    std::optional<CanvasUndoSnapshot> fresh;
    std::optional<std::vector<ShelfItemRecord>> shelfItemsAfter;
    /// A space the move writes to that may not be written now.
    std::optional<QString> blocker;
};

HistoryMoveVerification historyVerifyFiles(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                           const QDateTime &now, const QSet<QString> &refsToVerify,
                                           const QSet<QString> &shelfRefIds, const std::stop_token &stop)
{
    HistoryMoveVerification found;
    if (!shelfRefIds.isEmpty()) {
        found.shelfItems = historyShelfItems(*db, shelfRefIds);
        if (!found.shelfItems)
            return found;
    }
    std::vector<FileRefRecord> refs;
    try {
        refs = historyFileRefs(*db, refsToVerify);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        found.refsReadFailed = true;
        return found;
    }
    if (stop.stop_requested())
        return found;
    found.reconciled = FileRefDriftReconciler::reconcile(db, refs);
    found.fresh = historyReadCanvas(db, sessionId, now);
    if (!shelfRefIds.isEmpty())
        found.shelfItemsAfter = historyShelfItems(*db, shelfRefIds);
    return found;
}

/// What the worker writes for a move: the created files to replay (its own copies) and the canvas rows.
struct HistoryMoveWrite
{
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    std::shared_ptr<Clock> clock;
    QDateTime now;
    CanvasUndoSnapshot before;
    CanvasUndoSnapshot destination;
    std::vector<CanvasPlacementState> placementSteps;
    std::function<void(Database &)> extraWrites;
    std::shared_ptr<const ShelfPlacementWriter> shelfWriter;
    std::vector<CreatedFileReplayStep> replays;
    CreatedFileReplayer::Services replayServices;
    /// The seam called before the canvas is compared and written.
    std::function<void()> beforeWrite;
    /// The snapshot published when the write was asked for, and its count: the new one is compared with it here.
    CanvasSnapshot published;
    qint64 publicationCount = 0;
};

struct HistoryMoveWritten
{
    bool wrote = false;
    /// The canvas was no longer the one the move read: nothing was written.
    bool raced = false;
    bool wrotePlacements = false;
    std::vector<CreatedFileReplayCell> cells;
    std::vector<CreatedFileReplayHint> hints;
    bool dropsRedoRegion = false;
    /// The rows the restore overwrote; none when they could not be read.
    std::optional<std::pair<QList<GroupRecord>, QList<CardRecord>>> overwritten;
    LoadedSnapshot loaded;
    /// The canvas rows as written, read with the snapshot at its stamp: the next step starts from them.
    std::shared_ptr<CanvasRowCache::ReadAhead> rows;
};

HistoryMoveWritten historyWriteMove(HistoryMoveWrite write)
{
    HistoryMoveWritten written;
    if (write.beforeWrite)
        write.beforeWrite();
    // A canvas written since the move read it would be overwritten unseen: the move stops instead (and may read
    // it again).
    if (const std::optional<CanvasUndoSnapshot> now = historyReadCanvas(write.db, write.sessionId, write.now);
        now && !sameCanvas(*now, write.before)) {
        written.raced = true;
        return written;
    }
    SessionStore store(write.db, write.clock);
    // The rows about to be overwritten tell what the restore brings back. When they cannot be read, nothing is
    // revealed: an empty list would make every group look restored.
    try {
        const std::vector<GroupRecord> groups = store.groups(write.sessionId);
        const std::vector<CardRecord> cards = store.cards(write.sessionId);
        written.overwritten.emplace(QList<GroupRecord>(groups.begin(), groups.end()),
                                    QList<CardRecord>(cards.begin(), cards.end()));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    // Created files first (reversible), then the canvas in one transaction.
    CreatedFileReplayer replayer(std::move(write.replayServices));
    const bool replayed = replayer.replay(write.replays, written.cells);
    const auto keepReplayOutcome = [&] {
        written.hints = replayer.hints();
        written.dropsRedoRegion = replayer.dropsRedoRegion();
    };
    if (!replayed) {
        keepReplayOutcome();
        return written;
    }
    for (CanvasPlacementState &step : CreatedFileReplayer::cardSteps(written.cells, write.destination))
        write.placementSteps.push_back(std::move(step));
    try {
        const CanvasUndoSnapshot &to = write.destination;
        store.restoreCanvasGroupingState(write.sessionId, std::vector<GroupRecord>(to.groups.begin(), to.groups.end()),
                                         std::vector<CardRecord>(to.cards.begin(), to.cards.end()),
                                         std::vector<AssociationRecord>(to.associations.begin(), to.associations.end()),
                                         std::nullopt, write.placementSteps, write.extraWrites,
                                         write.shelfWriter.get());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        replayer.compensate(written.cells);
        written.cells.clear();
        keepReplayOutcome();
        return written;
    }
    keepReplayOutcome();
    written.wrote = true;
    written.wrotePlacements = !write.placementSteps.empty();
    // The snapshot to publish, read here between two equal stamps as a reload reads it, and what it changes against
    // the published one, so that the GUI thread compares nothing.
    // The canvas rows are read between the same stamps, so that the step after the move reads none of them.
    SettledCanvasRead settled = readSettledCanvas(write.db, write.sessionId, write.publicationCount, write.published,
                                                  [&] { return historyReadCanvas(write.db, write.sessionId, QDateTime()); });
    written.loaded = std::move(settled.loaded);
    written.rows = std::move(settled.rows);
    // The published snapshot's copy goes here, not with the GUI thread's turn.
    write.published = {};
    return written;
}

} // namespace

bool CanvasHistory::isCursorMoveRefusedByFlows(qint64 target) const
{
    return m_host.isTimelineHeldByFlows() || m_host.isCompareOpen() || !canMoveCanvasTimelineCursor(target);
}

bool CanvasHistory::isCursorMoveRefused(qint64 target, const TaskHandle &task) const
{
    // Refusals: nothing changes and nothing is shown.
    if (m_gate.isIngestPlacementInFlight() || isCancelled(task) || target < 0 || target > m_canvasUndoStack.size()
        || target == m_canvasTimelineCursor || isCursorMoveRefusedByFlows(target))
        return true;
    return false;
}

bool CanvasHistory::refuseBlockedCursorMove(const std::optional<QString> &blocker) const
{
    if (!blocker)
        return false;
    m_host.showCanvasHint(CanvasFeedbackLocalization::transferReplayBlocked(*blocker));
    return true;
}

bool CanvasHistory::isCursorMoveStillValid(const CursorMove &move, const TaskHandle &task) const
{
    return !isCancelled(task) && m_historyRestoreGeneration == move.generation
        && m_canvasTimelineCursor == move.cursorBefore && entryIds(m_canvasUndoStack) == move.idsBefore;
}

std::optional<CanvasHistory::CursorMovePlan> CanvasHistory::planCursorMove(const CursorMovePlanInput &input,
                                                                           std::optional<CanvasUndoSnapshot> before)
{
    if (!before)
        return std::nullopt;
    // Leaving the head, the canvas read now is the head.
    const std::optional<CanvasUndoSnapshot> &head = input.cursor == input.stack.size() ? before : input.head;
    const std::optional<CanvasUndoSnapshot> destination =
        input.target < input.stack.size() ? std::optional(input.stack.at(input.target).snapshot) : head;
    if (!destination)
        return std::nullopt;
    CursorMovePlan plan;
    plan.before = std::move(*before);
    plan.destination = *destination;
    plan.placementSteps =
        canvasPlacementSteps(input.stack, input.cursor, input.target, plan.destination, plan.before.cards);

    QSet<QString> beforeCardIds;
    for (const CardRecord &card : plan.before.cards)
        beforeCardIds.insert(card.id);
    for (const CardRecord &card : plan.destination.cards) {
        if (!beforeCardIds.contains(card.id))
            plan.refsToVerify.insert(card.fileRefId);
    }
    for (const CanvasPlacementState &step : plan.placementSteps)
        plan.shelfRefIds.unite(step.affectedShelfFileRefIds);
    plan.refsToVerify.unite(plan.shelfRefIds);
    return plan;
}

void CanvasHistory::adoptCursorMovePlan(CursorMove &move, CursorMovePlan plan)
{
    assertGuiThread();
    // The head is captured once when the cursor first leaves it, so that redoing back to it restores it.
    if (m_canvasTimelineCursor == m_canvasUndoStack.size())
        setCanvasHeadSnapshot(plan.before);
    move.before = std::move(plan.before);
    move.destination = std::move(plan.destination);
    move.placementSteps = std::move(plan.placementSteps);
    move.refsToVerify = std::move(plan.refsToVerify);
    move.shelfRefIds = std::move(plan.shelfRefIds);
}

QCoro::Task<bool> CanvasHistory::moveCanvasTimelineCursorWith(std::weak_ptr<CanvasHistory> weak, qint64 target,
                                                              TaskHandle task)
{
    for (int attempt = 1;; ++attempt) {
        QCoro::Task<MoveAttempt> attempting = attemptCursorMove(weak, target, task);
        const MoveAttempt outcome = co_await std::move(attempting);
        if (outcome != MoveAttempt::Raced)
            co_return outcome == MoveAttempt::Moved;
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self)
            co_return false;
        // The restore worker holds a request raced by a background write and carries it out once that write has
        // ended: there is nothing to tell yet, and no point reading again under the write.
        if (task && self->isCanvasBusyInBackground())
            co_return false;
        if (attempt >= maxRacedMoveAttempts) {
            // The canvas keeps being written under the move: the person is told rather than left guessing.
            self->m_host.showCanvasHint(TimelineLocalization::canvasChangedMeanwhile());
            co_return false;
        }
        qCInfo(lcCoordinator) << "canvas written under a timeline move; reading it again";
    }
}

QCoro::Task<CanvasHistory::MoveAttempt> CanvasHistory::attemptCursorMove(std::weak_ptr<CanvasHistory> weak,
                                                                         qint64 target, TaskHandle task)
{
    auto move = std::make_shared<CursorMove>();
    // A move that crosses transfers to other spaces first asks its worker whether one of them may not be written.
    QSet<QString> destinations;
    QFuture<std::optional<QString>> blocking;
    {
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self)
            co_return MoveAttempt::Refused;
        self->assertGuiThread();
        if (self->isCursorMoveRefused(target, task))
            co_return MoveAttempt::Refused;
        destinations = self->crossSpaceDestinations(target);
        if (!destinations.isEmpty())
            blocking = runPooled(historyMovePool(), [db = self->m_space.db(), destinations] {
                return crossSpaceReplayBlocker(db, destinations);
            });
    }
    if (!destinations.isEmpty()) {
        QCoro::Task<std::optional<QString>> checked = settledOnLaterTurn(std::move(blocking));
        const std::optional<QString> blocker = co_await std::move(checked);
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self || self->isCursorMoveRefused(target, task) || self->refuseBlockedCursorMove(blocker))
            co_return MoveAttempt::Refused;
    }
    QFuture<CursorMoveRead> reading;
    {
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self || self->isCursorMoveRefused(target, task))
            co_return MoveAttempt::Refused;
        // What was checked before the await is what the move crosses now.
        if (self->crossSpaceDestinations(target) != destinations)
            co_return MoveAttempt::Refused;
        self->setHistoryRestoreGeneration(self->m_historyRestoreGeneration + 1);
        move->target = target;
        move->generation = self->m_historyRestoreGeneration;
        move->cursorBefore = self->m_canvasTimelineCursor;
        move->idsBefore = entryIds(self->m_canvasUndoStack);
        move->now = self->m_space.services().clock->now();
        // The steps are values shared with the worker, which plans the move from them and the canvas it reads;
        // the GUI thread takes the plan only while the cursor and the steps are still the ones it was made from.
        CursorMovePlanInput input{self->m_canvasUndoStack, move->cursorBefore, target, self->m_canvasHeadSnapshot};
        reading = runPooled(historyMovePool(), [db = self->m_space.db(), sessionId = self->m_space.sessionId(),
                                                         now = move->now, input = std::move(input), destinations] {
            CursorMoveRead read;
            read.blocker = crossSpaceReplayBlocker(db, destinations);
            read.plan = planCursorMove(input, historyReadCanvas(db, sessionId, now));
            return read;
        });
    }
    // Nothing of the history is held across an await: the move re-checks everything it relied on.
    QCoro::Task<CursorMoveRead> settled = settledOnLaterTurn(std::move(reading));
    CursorMoveRead read = co_await std::move(settled);
    {
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self || !self->isCursorMoveStillValid(*move, task) || self->isCursorMoveRefused(target, task)
            || self->refuseBlockedCursorMove(read.blocker) || !read.plan)
            co_return MoveAttempt::Refused;
        self->adoptCursorMovePlan(*move, std::move(*read.plan));
    }
    if (!move->refsToVerify.isEmpty()) {
        QCoro::Task<bool> verifying = verifyCursorMoveFiles(weak, move, task);
        if (!co_await std::move(verifying))
            co_return move->raced ? MoveAttempt::Raced : MoveAttempt::Refused;
    }
    QCoro::Task<bool> writing = writeCursorMove(weak, move, task);
    const bool moved = co_await std::move(writing);
    co_return moved ? MoveAttempt::Moved : move->raced ? MoveAttempt::Raced : MoveAttempt::Refused;
}

QCoro::Task<bool> CanvasHistory::verifyCursorMoveFiles(std::weak_ptr<CanvasHistory> weak,
                                                       std::shared_ptr<CursorMove> move, TaskHandle task)
{
    QFuture<HistoryMoveVerification> verifying;
    {
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self)
            co_return false;
        verifying = runPooled(historyMovePool(), [db = self->m_space.db(),
                                                           sessionId = self->m_space.sessionId(), move,
                                                           destinations = self->crossSpaceDestinations(move->target),
                                                           stop = task ? task.stopToken() : std::stop_token()] {
            HistoryMoveVerification found =
                historyVerifyFiles(db, sessionId, move->now, move->refsToVerify, move->shelfRefIds, stop);
            found.blocker = crossSpaceReplayBlocker(db, destinations);
            return found;
        });
    }
    QCoro::Task<HistoryMoveVerification> settled = settledOnLaterTurn(std::move(verifying));
    const HistoryMoveVerification found = co_await std::move(settled);
    const std::shared_ptr<CanvasHistory> self = weak.lock();
    if (!self || (!move->shelfRefIds.isEmpty() && !found.shelfItems))
        co_return false;
    CanvasHistory &d = *self;
    if (found.refsReadFailed) {
        d.m_host.showCanvasHint(TimelineLocalization::fileVerificationFailed());
        co_return false;
    }
    if (!d.isCursorMoveStillValid(*move, task))
        co_return false;
    if (!found.fresh)
        co_return false;
    if (!sameCanvas(*found.fresh, move->before)) {
        move->raced = true;
        co_return false;
    }
    if (!move->shelfRefIds.isEmpty()) {
        if (!found.shelfItemsAfter) {
            d.m_host.showCanvasHint(TimelineLocalization::fileVerificationFailed());
            co_return false;
        }
        if (*found.shelfItemsAfter != *found.shelfItems)
            co_return false;
    }
    if (d.isCursorMoveRefusedByFlows(move->target) || d.refuseBlockedCursorMove(found.blocker))
        co_return false;
    if (!found.reconciled.failures.isEmpty()) {
        d.m_host.showCanvasHint(TimelineLocalization::fileVerificationFailed());
        co_return false;
    }
    if (!found.reconciled.changes.isEmpty()) {
        // The files changed while their cards were away: their pictures and details are read again.
        if (CanvasTimelineRestoreHooks *hooks = d.m_space.services().restoreHooks.get()) {
            QSet<QString> changedRefIds;
            for (const FileRefDriftReconciler::Change &change : found.reconciled.changes)
                changedRefIds.insert(change.refId);
            hooks->invalidateThumbnails(changedRefIds);
        }
        d.m_host.filesChangedOnDisk();
    }
    co_return true;
}

QCoro::Task<bool> CanvasHistory::writeCursorMove(std::weak_ptr<CanvasHistory> weak, std::shared_ptr<CursorMove> move,
                                                 TaskHandle task)
{
    // The replayer works on copies of the transitions; their credentials come back to the shared ones afterwards.
    std::vector<CreatedFileReplayStep> originals;
    std::vector<CreatedFileReplayStep> copies;
    QFuture<HistoryMoveWritten> writing;
    {
        const std::shared_ptr<CanvasHistory> self = weak.lock();
        if (!self)
            co_return false;
        CanvasHistory &e = *self;
        originals = e.createdFileReplaySteps(move->target);
        for (const CreatedFileReplayStep &step : originals)
            copies.push_back({std::make_shared<CanvasCreatedFileTransition>(*step.transition), step.forward});
        HistoryMoveWrite write;
        write.db = e.m_space.db();
        write.sessionId = e.m_space.sessionId();
        write.clock = e.m_space.services().clock;
        write.now = move->now;
        write.before = move->before;
        write.destination = move->destination;
        write.placementSteps = move->placementSteps;
        write.extraWrites = e.crossSpaceExtraWrites(move->target);
        write.shelfWriter = e.m_space.services().shelfPlacementWriter;
        write.replays = copies;
        write.replayServices = e.createdFileReplayServices();
        write.beforeWrite = e.m_space.services().beforeHistoryMoveWrite;
        write.published = e.m_host.publishedSnapshot();
        write.publicationCount = e.m_host.publicationCount();
        writing = runPooled(historyMovePool(), [write = std::move(write)]() mutable {
            return historyWriteMove(std::move(write));
        });
    }
    QCoro::Task<HistoryMoveWritten> settled = settledOnLaterTurn(std::move(writing));
    HistoryMoveWritten written = co_await std::move(settled);
    // What the worker wrote stands: it is taken in whatever happened meanwhile, as long as the history lives.
    const std::shared_ptr<CanvasHistory> self = weak.lock();
    if (!self)
        co_return false;
    CanvasHistory &e = *self;
    for (std::size_t i = 0; i < originals.size(); ++i)
        originals[i].transition->credentials = copies[i].transition->credentials;
    for (CreatedFileReplayCell &cell : written.cells) {
        for (std::size_t i = 0; i < copies.size(); ++i) {
            if (cell.transition == copies[i].transition)
                cell.transition = originals[i].transition;
        }
    }
    for (const CreatedFileReplayHint &hint : written.hints)
        e.m_host.showCanvasHint(hint.hint, hint.reason);
    if (written.dropsRedoRegion)
        e.truncateCanvasRedoRegion();
    if (!written.wrote) {
        // Raced by a write of someone else's: worth a fresh read only while the move is still the one asked for.
        move->raced = written.raced && e.isCursorMoveStillValid(*move, task);
        co_return false;
    }
    if (written.rows)
        e.m_host.canvasRows().offer(std::move(written.rows));
    e.m_host.publishLoaded(RebuildReason::SearchSetMayChange, true, std::move(written.loaded));
    e.revealRestored(move->destination, written.overwritten);
    // Steps forgotten meanwhile (the space was archived) leave no cursor to move.
    if (e.m_canvasTimelineCursor != move->cursorBefore || entryIds(e.m_canvasUndoStack) != move->idsBefore)
        co_return false;
    commitCreatedFileReplay(written.cells);
    e.setCanvasTimelineCursor(move->target);
    if (written.wrotePlacements)
        e.m_host.shelfChanged();
    // Files that came back are watched only once this space's watcher starts over (restores are not cancelled).
    if (!move->refsToVerify.isEmpty())
        e.m_host.restartWatching();
    co_return true;
}

bool CanvasHistory::restoreCanvasState(const CanvasUndoSnapshot &snapshot,
                                       const std::vector<CanvasPlacementState> &placementSteps,
                                       const std::function<void(Database &)> &extraWrites)
{
    assertGuiThread();
    // The rows about to be overwritten tell what the restore brings back. When they cannot be read, nothing is
    // revealed: an empty list would make every group look restored.
    std::optional<std::pair<QList<GroupRecord>, QList<CardRecord>>> overwritten;
    try {
        const std::vector<GroupRecord> groups = m_space.sessionStore().groups(m_space.sessionId());
        const std::vector<CardRecord> cards = m_space.sessionStore().cards(m_space.sessionId());
        overwritten.emplace(QList<GroupRecord>(groups.begin(), groups.end()), QList<CardRecord>(cards.begin(), cards.end()));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    try {
        const std::vector<GroupRecord> groups(snapshot.groups.begin(), snapshot.groups.end());
        const std::vector<CardRecord> cards(snapshot.cards.begin(), snapshot.cards.end());
        const std::vector<AssociationRecord> associations(snapshot.associations.begin(), snapshot.associations.end());
        m_space.sessionStore().restoreCanvasGroupingState(m_space.sessionId(), groups, cards, associations, std::nullopt,
                                                   placementSteps, extraWrites, m_space.services().shelfPlacementWriter.get());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return false;
    }
    m_host.rebuild(RebuildReason::SearchSetMayChange, true);
    revealRestored(snapshot, overwritten);
    return true;
}

void CanvasHistory::revealRestored(const CanvasUndoSnapshot &snapshot,
                                   const std::optional<std::pair<QList<GroupRecord>, QList<CardRecord>>> &overwritten)
{
    CanvasTimelineRestoreHooks *hooks = m_space.services().restoreHooks.get();
    if (!overwritten || !hooks)
        return;
    const RestoredMutationContent content =
        restoredMutationContent(snapshot, overwritten->first, overwritten->second, hooks->calendarDrawerItemIds());
    const QList<CanvasRevealTarget> targets =
        visibleRevealTargets(content.groups, content.cards, snapshot, m_host.publishedSnapshot().refsById);
    if (!targets.isEmpty())
        hooks->revealMaterializedGroups(targets);
}

} // namespace zelvo
