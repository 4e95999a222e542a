// Canvas step recording: the undo stack of an open space, its cursor, and the capture of the state before a step.

#include "kit/base/clock.h"
#include "kit/coordinator/canvas_undo_capture.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <QHash>

#include <exception>

namespace zelvo {

namespace {

/// Leaves the step state idle however the body ends, so that no step appears to be running afterwards.
class CanvasStepScope
{
public:
    explicit CanvasStepScope(SessionCoordinator &coordinator, const std::optional<CanvasUndoSnapshot> &snapshot)
        : m_coordinator(coordinator), m_exceptions(std::uncaught_exceptions())
    {
        m_coordinator.setCanvasStepDepth(1);
        m_coordinator.setCanvasStepDirty(false);
        m_coordinator.setCanvasStepSnapshot(snapshot);
    }
    ~CanvasStepScope()
    {
        // A body that throws may have written something: the redo region can no longer be trusted.
        if (std::uncaught_exceptions() > m_exceptions)
            m_coordinator.truncateCanvasRedoRegion();
        m_coordinator.setCanvasStepDepth(0);
        m_coordinator.setCanvasStepDirty(false);
        m_coordinator.setCanvasStepSnapshot(std::nullopt);
    }
    CanvasStepScope(const CanvasStepScope &) = delete;
    CanvasStepScope &operator=(const CanvasStepScope &) = delete;

private:
    SessionCoordinator &m_coordinator;
    int m_exceptions;
};

/// Makes the rows of `list` that equal a row of `previous` copies of that row, so their texts share storage, and the
/// whole list a copy of `previous` when nothing changed: fifty snapshots of a large space then cost little more than
/// one.
template<typename Record>
void shareUnchangedRows(QList<Record> &list, const QList<Record> &previous)
{
    if (list == previous) {
        list = previous;
        return;
    }
    QHash<QString, qsizetype> index;
    index.reserve(previous.size());
    for (qsizetype i = 0; i < previous.size(); ++i)
        index.insert(previous.at(i).id, i);
    for (Record &row : list) {
        const auto found = index.constFind(row.id);
        if (found != index.cend() && previous.at(*found) == row)
            row = previous.at(*found);
    }
}

} // namespace

bool SessionCoordinator::runCanvasStep(CaptureFailureMode mode, const std::optional<CanvasUndoSnapshot> &baseline,
                                       const std::function<CanvasStepOutcome()> &run)
{
    assertGuiThread();
    // A step changes the canvas under a queued timeline jump: the jump would restore a stale target.
    cancelPendingHistoryRestore();

    if (m_canvasStepDepth >= 1) {
        const CanvasStepOutcome outcome = run();
        if (!outcome.isUnchanged())
            setCanvasStepDirty(true);
        return true;
    }

    std::optional<CanvasUndoSnapshot> snapshot = baseline;
    if (!snapshot)
        snapshot = captureCanvasSnapshot(m_services.clock->now());

    if (!snapshot) {
        switch (mode) {
        case CaptureFailureMode::Abort:
            return false;
        case CaptureFailureMode::ProceedUnrecorded: {
            CanvasStepScope scope(*this, std::nullopt);
            const CanvasStepOutcome outcome = run();
            if (!outcome.isUnchanged() || m_canvasStepDirty)
                truncateCanvasRedoRegion();
            return true;
        }
        case CaptureFailureMode::ProceedLettingInnerStepsRecord: {
            const CanvasStepOutcome outcome = run();
            if (!outcome.isUnchanged())
                truncateCanvasRedoRegion();
            return true;
        }
        }
        Q_UNREACHABLE();
    }

    CanvasStepScope scope(*this, snapshot);
    const CanvasStepOutcome outcome = run();
    if (const CanvasStepOutcome::Recorded *recorded = outcome.asRecorded()) {
        recordCanvasStep(*snapshot, *recorded);
    } else if (outcome.isChangedUnrecorded()) {
        truncateCanvasRedoRegion();
    } else if (m_canvasStepDirty) {
        if (m_canvasStepUnchangedButDirtyHandler)
            m_canvasStepUnchangedButDirtyHandler();
        truncateCanvasRedoRegion();
    }
    return true;
}

void SessionCoordinator::recordCanvasStep(const CanvasUndoSnapshot &snapshot,
                                          const CanvasStepOutcome::Recorded &recorded)
{
    truncateCanvasRedoRegion();
    setNextCanvasUndoStepId(m_nextCanvasUndoStepId + 1);

    CanvasUndoEntryList stack = m_canvasUndoStack;
    CanvasUndoEntry entry;
    entry.id = m_nextCanvasUndoStepId;
    entry.snapshot = snapshot;
    if (!stack.isEmpty()) {
        const CanvasUndoSnapshot &previous = stack.last().snapshot;
        shareUnchangedRows(entry.snapshot.groups, previous.groups);
        shareUnchangedRows(entry.snapshot.cards, previous.cards);
        shareUnchangedRows(entry.snapshot.associations, previous.associations);
    }
    entry.label = recorded.label;
    entry.kind = recorded.kind;
    entry.shelfTransition = recorded.shelfTransition;
    entry.crossSpaceTransition = recorded.crossSpaceTransition;
    entry.createdFileTransition = recorded.createdFileTransition;
    stack.append(std::move(entry));
    // Trimming follows truncation, so the cursor set below never points past the stack.
    if (stack.size() > maxCanvasUndoEntries)
        stack.remove(0, stack.size() - maxCanvasUndoEntries);
    setCanvasUndoStack(stack);
    if (m_canvasTimelineCursor != stack.size())
        setCanvasTimelineCursor(stack.size());
}

std::optional<CanvasUndoSnapshot> SessionCoordinator::captureCanvasSnapshot(const QDateTime &now) const
{
    assertGuiThread();
    try {
        return m_db->read([&](Database &db) { return readCanvasUndoSnapshot(db, m_sessionId, now); });
    } catch (const std::exception &error) {
        logError(error);
        return std::nullopt;
    }
}

void SessionCoordinator::truncateCanvasRedoRegion()
{
    assertGuiThread();
    if (m_canvasTimelineCursor < m_canvasUndoStack.size()) {
        CanvasUndoEntryList stack = m_canvasUndoStack;
        stack.remove(qsizetype(std::max<qint64>(m_canvasTimelineCursor, 0)),
                     stack.size() - qsizetype(std::max<qint64>(m_canvasTimelineCursor, 0)));
        setCanvasUndoStack(stack);
    }
    setCanvasHeadSnapshot(std::nullopt);
    if (m_canvasTimelineCursor != m_canvasUndoStack.size())
        setCanvasTimelineCursor(m_canvasUndoStack.size());
}

void SessionCoordinator::cancelPendingHistoryRestore()
{
    assertGuiThread();
    setHistoryRestoreGeneration(m_historyRestoreGeneration + 1);
    setHistoryQueueGeneration(m_historyQueueGeneration + 1);
    if (m_historyRestoreTask)
        m_historyRestoreTask.cancel();
    setHistoryRestoreTask({});
    if (!m_pendingHistoryTargets.isEmpty())
        setPendingHistoryTargets({});
}

} // namespace zelvo
