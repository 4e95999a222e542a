// The canvas history's stored state, one row per field: ZELVO_FIELD(kind, Type, name, Name, initial), written as the
// coordinator's table is (see session_coordinator_fields.h for the kinds). Setters are private to `CanvasHistory`.
// No include guard: the includer defines ZELVO_FIELD, includes this file and undefines it.

// The undo stack and the timeline cursor
ZELVO_FIELD(OBS, CanvasUndoEntryList, canvasUndoStack, CanvasUndoStack, {})
ZELVO_FIELD(OBS, qint64, canvasTimelineCursor, CanvasTimelineCursor, 0)
ZELVO_FIELD(PLAIN, OptCanvasUndoSnapshot, canvasHeadSnapshot, CanvasHeadSnapshot, {})
ZELVO_FIELD(PLAIN, qint64, nextCanvasUndoStepId, NextCanvasUndoStepId, 0)

// The restore queue and its worker
ZELVO_FIELD(PLAIN, qint64, historyRestoreGeneration, HistoryRestoreGeneration, 0)
ZELVO_FIELD(PLAIN, TaskHandle, historyRestoreTask, HistoryRestoreTask, {})
ZELVO_FIELD(OBS, IntList, pendingHistoryTargets, PendingHistoryTargets, {})
ZELVO_FIELD(PLAIN, qint64, historyQueueGeneration, HistoryQueueGeneration, 0)

// The step that runs now
ZELVO_FIELD(PLAIN, qint64, canvasStepDepth, CanvasStepDepth, 0)
ZELVO_FIELD(PLAIN, bool, canvasStepDirty, CanvasStepDirty, false)
ZELVO_FIELD(PLAIN, OptCanvasUndoSnapshot, canvasStepSnapshot, CanvasStepSnapshot, {})
ZELVO_FIELD(PLAIN, Callback, canvasStepUnchangedButDirtyHandler, CanvasStepUnchangedButDirtyHandler, {})
