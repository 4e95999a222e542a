// The canvas timeline: undo, redo and jumps along the recorded steps, carried out one after another by a single
// restore worker, with the files that will reappear verified against the disk before anything is written.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/coordinator/core/canvas_timeline_reveal.h"
#include "kit/coordinator/core/canvas_timeline_restore_hooks.h"
#include "kit/coordinator/watch_work.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/shelf_item_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace zelvo {

namespace {

QThreadPool &reconcilePool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("reconcile"), QThread::LowPriority);
    return pool;
}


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
    return m_pendingHistoryTargets.isEmpty() ? m_canvasTimelineCursor : m_pendingHistoryTargets.last();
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
            target = self->m_pendingHistoryTargets.first();
        }
        // The target stays queued while it is carried out, so `requestedHistoryCursor` counts from the queue's end.
        const bool moved = co_await moveCanvasTimelineCursorWith(weak, target, task);
        const auto self = weak.lock();
        if (superseded(self)) {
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

bool CanvasHistory::isCursorMoveRefusedByFlows(qint64 target) const
{
    return m_host.isTimelineHeldByFlows() || m_host.isCompareOpen() || !canMoveCanvasTimelineCursor(target);
}

QCoro::Task<bool> CanvasHistory::moveCanvasTimelineCursorWith(std::weak_ptr<CanvasHistory> weak,
                                                                   qint64 target, TaskHandle task)
{
    std::shared_ptr<CanvasHistory> self = weak.lock();
    if (!self)
        co_return false;
    CanvasHistory &c = *self;
    c.assertGuiThread();

    // Refusals: nothing changes and nothing is shown.
    if (c.m_gate.isIngestPlacementInFlight() || isCancelled(task) || target < 0 || target > c.m_canvasUndoStack.size()
        || target == c.m_canvasTimelineCursor || c.isCursorMoveRefusedByFlows(target))
        co_return false;

    if (const std::optional<QString> blocker = c.crossSpaceReplayBlocker(target)) {
        c.m_host.showCanvasHint(CanvasFeedbackLocalization::transferReplayBlocked(*blocker));
        co_return false;
    }

    // The head is captured once when the cursor first leaves it, so that redoing back to it restores it.
    if (c.m_canvasTimelineCursor == c.m_canvasUndoStack.size()) {
        std::optional<CanvasUndoSnapshot> head = c.captureCanvasSnapshot(c.m_space.services().clock->now());
        if (!head)
            co_return false;
        c.setCanvasHeadSnapshot(head);
    }
    const std::optional<CanvasUndoSnapshot> destination =
        target < c.m_canvasUndoStack.size() ? std::optional(c.m_canvasUndoStack.at(target).snapshot)
                                            : c.m_canvasHeadSnapshot;
    if (!destination)
        co_return false;

    std::vector<CanvasPlacementState> placementSteps = c.canvasPlacementSteps(target, *destination);
    const std::optional<CanvasUndoSnapshot> before = c.captureCanvasSnapshot(c.m_space.services().clock->now());
    if (!before)
        co_return false;

    // Files to verify: those of cards that will reappear, and those of the shelf items the placements touch.
    QSet<QString> beforeCardIds;
    for (const CardRecord &card : before->cards)
        beforeCardIds.insert(card.id);
    QSet<QString> refsToVerify;
    for (const CardRecord &card : destination->cards) {
        if (!beforeCardIds.contains(card.id))
            refsToVerify.insert(card.fileRefId);
    }
    QSet<QString> shelfRefIds;
    for (const CanvasPlacementState &step : placementSteps)
        shelfRefIds.unite(step.affectedShelfFileRefIds);
    refsToVerify.unite(shelfRefIds);

    std::vector<ShelfItemRecord> affectedShelfItems;
    if (!shelfRefIds.isEmpty()) {
        try {
            affectedShelfItems = c.shelfItems(shelfRefIds);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            co_return false;
        }
    }

    c.setHistoryRestoreGeneration(c.m_historyRestoreGeneration + 1);
    const qint64 generation = c.m_historyRestoreGeneration;
    const qint64 cursorBefore = c.m_canvasTimelineCursor;
    const QList<qint64> idsBefore = entryIds(c.m_canvasUndoStack);

    if (!refsToVerify.isEmpty()) {
        std::vector<FileRefRecord> refs;
        try {
            refs = c.fileRefs(refsToVerify);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            c.m_host.showCanvasHint(TimelineLocalization::fileVerificationFailed());
            co_return false;
        }
        if (isCancelled(task) || c.m_historyRestoreGeneration != generation)
            co_return false;

        // Nothing of the coordinator is held across the await: the move re-checks everything it relied on.
        QCoro::Task<FileRefDriftReconciler::Result> reconciling = c.reconcileExternalRefs(std::move(refs));
        self.reset();
        const FileRefDriftReconciler::Result reconciled = co_await std::move(reconciling);
        self = weak.lock();
        if (!self || isCancelled(task))
            co_return false;
        CanvasHistory &d = *self;
        if (d.m_historyRestoreGeneration != generation || d.m_canvasTimelineCursor != cursorBefore
            || entryIds(d.m_canvasUndoStack) != idsBefore)
            co_return false;
        const std::optional<CanvasUndoSnapshot> fresh = d.captureCanvasSnapshot(d.m_space.services().clock->now());
        if (!fresh || !sameCanvas(*fresh, *before))
            co_return false;
        if (!shelfRefIds.isEmpty()) {
            try {
                if (d.shelfItems(shelfRefIds) != affectedShelfItems)
                    co_return false;
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                d.m_host.showCanvasHint(TimelineLocalization::fileVerificationFailed());
                co_return false;
            }
        }
        if (d.isCursorMoveRefusedByFlows(target))
            co_return false;
        if (const std::optional<QString> blocker = d.crossSpaceReplayBlocker(target)) {
            d.m_host.showCanvasHint(CanvasFeedbackLocalization::transferReplayBlocked(*blocker));
            co_return false;
        }
        if (!reconciled.failures.isEmpty()) {
            d.m_host.showCanvasHint(TimelineLocalization::fileVerificationFailed());
            co_return false;
        }
        if (!reconciled.changes.isEmpty()) {
            // The files changed while their cards were away: their pictures and details are read again.
            if (CanvasTimelineRestoreHooks *hooks = d.m_space.services().restoreHooks.get()) {
                QSet<QString> changedRefIds;
                for (const FileRefDriftReconciler::Change &change : reconciled.changes)
                    changedRefIds.insert(change.refId);
                hooks->invalidateThumbnails(changedRefIds);
            }
            d.m_host.filesChangedOnDisk();
        }
    }

    // From here on the move writes: created files first (reversible), then the canvas in one transaction.
    CanvasHistory &e = *self;
    std::vector<CreatedFileReplayCell> replayed;
    if (!e.replayCreatedFiles(target, replayed))
        co_return false;
    for (CanvasPlacementState &step : e.createdFileCardSteps(replayed, *destination))
        placementSteps.push_back(std::move(step));
    if (!e.restoreCanvasState(*destination, placementSteps, e.crossSpaceExtraWrites(target))) {
        e.compensateCreatedFiles(replayed);
        co_return false;
    }
    e.commitCreatedFileReplay(replayed);
    e.setCanvasTimelineCursor(target);
    if (!placementSteps.empty())
        e.m_host.shelfChanged();
    // Files that came back are watched only once this space's watcher starts over (restores are not cancelled).
    if (!refsToVerify.isEmpty())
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
    CanvasTimelineRestoreHooks *hooks = m_space.services().restoreHooks.get();
    if (overwritten && hooks) {
        const RestoredMutationContent content = restoredMutationContent(snapshot, overwritten->first, overwritten->second, hooks->calendarDrawerItemIds());
        const QList<CanvasRevealTarget> targets =
            visibleRevealTargets(content.groups, content.cards, snapshot, m_host.publishedSnapshot().refsById);
        if (!targets.isEmpty())
            hooks->revealMaterializedGroups(targets);
    }
    return true;
}

// Reads ---------------------------------------------------------------------------------------------------------

namespace {

QCoro::Task<FileRefDriftReconciler::Result> awaitReconciliation(QFuture<FileRefDriftReconciler::Result> future)
{
    FileRefDriftReconciler::Result result = co_await future;
    // A future that finished before it was awaited does not suspend. Resume on a later turn of the event loop in
    // every case, so that a move always hands the GUI thread back while it verifies and always re-checks what
    // happened meanwhile, however fast the disk answered.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return result;
}

} // namespace

QCoro::Task<FileRefDriftReconciler::Result> CanvasHistory::reconcileExternalRefs(std::vector<FileRefRecord> refs)
{
    // The work is started here, outside any coroutine frame, and only its future is awaited.
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    return awaitReconciliation(
        QtConcurrent::run(&reconcilePool(), [db, refs] { return FileRefDriftReconciler::reconcile(db, refs); }));
}

std::vector<FileRefRecord> CanvasHistory::fileRefs(const QSet<QString> &ids) const
{
    return m_space.db()->read([&](Database &db) {
        std::vector<FileRefRecord> refs;
        for (const QString &id : ids) {
            if (std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, id))
                refs.push_back(std::move(*ref));
        }
        std::sort(refs.begin(), refs.end(), [](const FileRefRecord &a, const FileRefRecord &b) { return a.id < b.id; });
        return refs;
    });
}

std::vector<ShelfItemRecord> CanvasHistory::shelfItems(const QSet<QString> &fileRefIds) const
{
    return m_space.db()->read([&](Database &db) {
        std::vector<ShelfItemRecord> items;
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT * FROM shelf_items ORDER BY id"))) {
            ShelfItemRecord item = ShelfItemRecord::fromRow(row);
            if (fileRefIds.contains(item.fileRefId))
                items.push_back(std::move(item));
        }
        return items;
    });
}

} // namespace zelvo
