// Canvas step recording: the undo stack of an open space, its cursor, and the capture of the state before a step.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/undo_row_sharing.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaEnum>
#include <QThread>

#include <exception>
#include <tuple>
#include <utility>

namespace zelvo {

namespace {

/// Lets go of `value` on a worker: the entries a step drops may hold the last copy of every row of a large space,
/// whose teardown would stall the GUI thread.
template<typename Value>
void historyReleaseOnWorker(Value value)
{
    NamedPools::start(NamedPools::utility(), [held = std::make_shared<Value>(std::move(value))]() mutable { held.reset(); });
}

/// Lets go of a list of cards let go by the history: on a worker when it was the last copy of a large space's cards
/// (commonly an entry still holds it, and nothing needs to be done).
template<typename Cards>
void releaseCardsHeldLast(Cards released)
{
    if (released.cards.isDetached() && !released.cards.isEmpty())
        historyReleaseOnWorker(std::move(released));
}

constexpr bool historyFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
};

} // namespace

/// Leaves the step state idle however the body ends, so that no step appears to be running afterwards.
class CanvasHistory::StepScope
{
public:
    explicit StepScope(CanvasHistory &history, const std::optional<CanvasUndoSnapshot> &snapshot)
        : m_history(history), m_exceptions(std::uncaught_exceptions())
    {
        m_history.setCanvasStepDepth(1);
        m_history.setCanvasStepDirty(false);
        m_history.setCanvasStepSnapshot(snapshot);
    }
    ~StepScope()
    {
        // A body that throws may have written something: the redo region can no longer be trusted.
        if (std::uncaught_exceptions() > m_exceptions)
            m_history.truncateCanvasRedoRegion();
        m_history.setCanvasStepDepth(0);
        m_history.setCanvasStepDirty(false);
        m_history.setCanvasStepSnapshot(std::nullopt);
    }
    StepScope(const StepScope &) = delete;
    StepScope &operator=(const StepScope &) = delete;

private:
    CanvasHistory &m_history;
    int m_exceptions;
};

CanvasHistory::CanvasHistory(const SpaceContext &space, const EditGate &gate, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_host(host)
{
    assertGuiThread();
    // Requests held for a background placement go on once it has ended. A write that ends inside the step recording
    // it has not left its steps yet: the requests are mapped once that step has been recorded.
    connect(&m_gate, &EditGate::fieldChanged, this, [this](EditGate::Field field) {
        if ((field == EditGate::Field::isIngestPlacementInFlight || field == EditGate::Field::isBackgroundEditInFlight)
            && !isCanvasBusyInBackground() && m_heldRestore) {
            if (m_canvasStepDepth > 0)
                m_resumeHeldAfterStep = true;
            else
                resumeHeldHistoryRestore();
        }
    });
}

CanvasHistory::~CanvasHistory() = default;

void CanvasHistory::setSelf(std::weak_ptr<CanvasHistory> self) { m_self = std::move(self); }

bool CanvasHistory::isObserved(Field field) { return historyFieldObserved[int(field)]; }

QString CanvasHistory::fieldName(Field field) { return fieldTableName(field); }

void CanvasHistory::runCanvasStep(CaptureFailureMode mode, const std::optional<CanvasUndoSnapshot> &baseline,
                                  const std::function<CanvasStepOutcome()> &run)
{
    assertGuiThread();
    const bool outermost = m_canvasStepDepth == 0;
    runCanvasStepScoped(mode, baseline, run);
    if (outermost)
        resumeHeldAfterStep();
}

void CanvasHistory::resumeHeldAfterStep()
{
    if (!std::exchange(m_resumeHeldAfterStep, false) || m_canvasStepDepth > 0)
        return;
    if (m_heldRestore && !isCanvasBusyInBackground())
        resumeHeldHistoryRestore();
}

void CanvasHistory::runCanvasStepScoped(CaptureFailureMode mode, const std::optional<CanvasUndoSnapshot> &baseline,
                                        const std::function<CanvasStepOutcome()> &run)
{
    // A step changes the canvas under a queued timeline jump: the jump would restore a stale target. The steps a
    // background placement or edit records itself hold the requests instead: they are mapped onto the steps it
    // leaves once it has ended.
    if (isCanvasBusyInBackground())
        holdPendingHistoryRestore();
    else
        cancelPendingHistoryRestore();

    if (m_canvasStepDepth >= 1) {
        const CanvasStepOutcome outcome = runStepBody(run);
        if (!outcome.isUnchanged())
            setCanvasStepDirty(true);
        return;
    }

    std::optional<CanvasUndoSnapshot> snapshot = baseline;
    if (!snapshot)
        snapshot = captureStepState();

    if (!snapshot) {
        switch (mode) {
        case CaptureFailureMode::Abort:
            return;
        case CaptureFailureMode::ProceedUnrecorded: {
            StepScope scope(*this, std::nullopt);
            const CanvasStepOutcome outcome = runStepBody(run);
            if (!outcome.isUnchanged() || m_canvasStepDirty)
                truncateCanvasRedoRegion();
            return;
        }
        case CaptureFailureMode::ProceedLettingInnerStepsRecord: {
            const CanvasStepOutcome outcome = runStepBody(run);
            if (!outcome.isUnchanged())
                truncateCanvasRedoRegion();
            return;
        }
        }
        Q_UNREACHABLE();
    }

    StepScope scope(*this, snapshot);
    const qint64 cardsVersion = m_host.canvasRows().cardsVersionOf(snapshot->cards);
    CanvasStepOutcome outcome = runStepBody(run);
    if (CanvasStepOutcome::Recorded *recorded = outcome.asRecorded()) {
        // The step's transitions move into the entry: a large one is not copied on the GUI thread.
        recordCanvasStep(*snapshot, cardsVersion, std::move(*recorded));
    } else if (outcome.isChangedUnrecorded()) {
        truncateCanvasRedoRegion();
    } else if (m_canvasStepDirty) {
        if (m_canvasStepUnchangedButDirtyHandler)
            m_canvasStepUnchangedButDirtyHandler();
        truncateCanvasRedoRegion();
    }
}

CanvasStepOutcome CanvasHistory::runStepBody(const std::function<CanvasStepOutcome()> &run)
{
    try {
        return run();
    } catch (const std::exception &error) {
        // The step counts as unchanged, and the canvas is drawn again from the store, read on a worker.
        logCoordinatorError(error);
        m_host.requestReload(RebuildReason::SearchSetMayChange);
        return CanvasStepOutcome::unchanged();
    }
}

void CanvasHistory::shareCardsWithLastEntry(QList<CardRecord> &cards, const QList<CardRecord> &previous,
                                            qint64 cardsVersion)
{
    if (cardsVersion >= 0 && m_lastEntryCards.cardsVersion >= 0 && previous.isSharedWith(m_lastEntryCards.cards)) {
        const CanvasRowCache &kept = m_host.canvasRows();
        const std::optional<CanvasRowCache::CardChanges> changed =
            kept.cardChangesBetween(m_lastEntryCards.cardsVersion, cardsVersion);
        if (changed && changed->countBefore == previous.size()
            && undo_row_sharing::shareNamedRows(cards, previous, changed->ids, kept.keptCardIndex()))
            return;
    }
    undo_row_sharing::shareUnchangedRows(cards, previous);
}

void CanvasHistory::recordCanvasStep(const CanvasUndoSnapshot &snapshot, qint64 cardsVersion,
                                     CanvasStepOutcome::Recorded &&recorded)
{
    truncateCanvasRedoRegion();
    setNextCanvasUndoStepId(m_nextCanvasUndoStepId + 1);

    CanvasUndoEntryList stack = m_canvasUndoStack;
    CanvasUndoEntry entry;
    entry.id = m_nextCanvasUndoStepId;
    entry.snapshot = snapshot;
    if (!stack.isEmpty()) {
        const CanvasUndoSnapshot &previous = stack.last().snapshot;
        undo_row_sharing::shareUnchangedRows(entry.snapshot.groups, previous.groups);
        shareCardsWithLastEntry(entry.snapshot.cards, previous.cards, cardsVersion);
        undo_row_sharing::shareUnchangedRows(entry.snapshot.associations, previous.associations);
    }
    entry.label = std::move(recorded.label);
    entry.kind = recorded.kind;
    entry.shelfTransition = std::move(recorded.shelfTransition);
    entry.crossSpaceTransition = std::move(recorded.crossSpaceTransition);
    entry.createdFileTransition = std::move(recorded.createdFileTransition);
    // The next step's cards are shared through the journal only while this entry holds the very cards kept then.
    LastEntryCards last;
    if (cardsVersion >= 0 && entry.snapshot.cards.isSharedWith(snapshot.cards))
        last = {entry.snapshot.cards, cardsVersion};
    releaseCardsHeldLast(std::exchange(m_lastEntryCards, std::move(last)));
    stack.append(std::move(entry));
    // Trimming follows truncation, so the cursor set below never points past the stack.
    CanvasUndoEntryList replaced = m_canvasUndoStack;
    if (stack.size() > maxCanvasUndoEntries)
        stack.remove(0, stack.size() - maxCanvasUndoEntries);
    setCanvasUndoStack(stack);
    historyReleaseOnWorker(std::move(replaced));
    if (m_canvasTimelineCursor != stack.size())
        setCanvasTimelineCursor(stack.size());
}

std::optional<CanvasUndoSnapshot> CanvasHistory::captureStepState()
{
    assertGuiThread();
    try {
        // The kept rows share their lists with the state: an edit that patches them afterwards copies them first.
        CanvasUndoSnapshot state = m_host.canvasRows().rows();
        state.createdAt = m_space.services().clock->now();
        return state;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

std::optional<CanvasUndoSnapshot> CanvasHistory::captureCanvasSnapshot(const QDateTime &now) const
{
    assertGuiThread();
    try {
        return m_space.db()->read(
            [&](Database &db) { return readCanvasUndoSnapshot(db, m_space.sessionId(), now); });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

void CanvasHistory::truncateCanvasRedoRegion()
{
    assertGuiThread();
    // The dropped entries and the head are let go of on a worker, once the fields no longer hold them.
    if (m_canvasTimelineCursor < m_canvasUndoStack.size()) {
        CanvasUndoEntryList replaced = m_canvasUndoStack;
        CanvasUndoEntryList stack = m_canvasUndoStack;
        stack.remove(qsizetype(std::max<qint64>(m_canvasTimelineCursor, 0)),
                     stack.size() - qsizetype(std::max<qint64>(m_canvasTimelineCursor, 0)));
        setCanvasUndoStack(stack);
        historyReleaseOnWorker(std::move(replaced));
        // The last entry went with the redo region: its cards are no longer what the next step is shared with.
        releaseCardsHeldLast(std::exchange(m_lastEntryCards, {}));
    }
    if (m_canvasHeadSnapshot) {
        OptCanvasUndoSnapshot head = m_canvasHeadSnapshot;
        setCanvasHeadSnapshot(std::nullopt);
        historyReleaseOnWorker(std::move(head));
    }
    if (m_canvasTimelineCursor != m_canvasUndoStack.size())
        setCanvasTimelineCursor(m_canvasUndoStack.size());
}

void CanvasHistory::clear()
{
    assertGuiThread();
    m_heldRestore.reset();
    m_resumeHeldAfterStep = false;
    // Every step's snapshot is let go of on a worker, and the last entry's cards with them.
    auto dropped = std::tuple(m_canvasUndoStack, m_canvasHeadSnapshot, std::exchange(m_lastEntryCards, {}));
    setCanvasUndoStack({});
    if (m_canvasTimelineCursor != 0)
        setCanvasTimelineCursor(0);
    m_canvasHeadSnapshot.reset();
    historyReleaseOnWorker(std::move(dropped));
}

void CanvasHistory::fileChangeLanded()
{
    assertGuiThread();
    cancelPendingHistoryRestore();
    truncateCanvasRedoRegion();
}

void CanvasHistory::cancelPendingHistoryRestore() { cancelQueuedHistoryRestore(false); }

void CanvasHistory::cancelQueuedHistoryRestore(bool keepHeld)
{
    assertGuiThread();
    if (!keepHeld)
        m_heldRestore.reset();
    setHistoryRestoreGeneration(m_historyRestoreGeneration + 1);
    setHistoryQueueGeneration(m_historyQueueGeneration + 1);
    if (m_historyRestoreTask)
        m_historyRestoreTask.cancel();
    setHistoryRestoreTask({});
    if (!m_pendingHistoryTargets.isEmpty())
        setPendingHistoryTargets({});
}

} // namespace zelvo
