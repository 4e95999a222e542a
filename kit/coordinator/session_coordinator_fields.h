// The coordinator's stored state, one row per field: ZELVO_FIELD(kind, Type, name, Name, initial).
//   kind  OBS   observed: the setter notifies `fieldChanged` when the value differs (types without equality always)
//         OBSR  observed with a reaction that runs after every assignment, equal or not (`didSet<Name>`)
//         PLAIN internal: stored silently
//   Type  a single token (see the aliases in basic_field_types.h)
// No include guard: the includer defines ZELVO_FIELD, includes this file and undefines it.

// Prepared canvas: the snapshot and its revisions are the snapshot publisher's, the prepared layers the view link's,
// the prepared watch the watching controller's. The trash confirmation and the export report are the file
// transfers'. Drags, import feedback, preview, compare, the calendar panel, the
// stack browse, a pending reveal and the right dock are the view requests'. The inspector and the application dock
// are the docks'; the rename input and error the renaming's.

// Callbacks and command feedback
ZELVO_FIELD(PLAIN, Callback, onContentMutation, OnContentMutation, {})
ZELVO_FIELD(PLAIN, Callback, onShelfMutation, OnShelfMutation, {})
ZELVO_FIELD(OBS, OptString, lastCommandMessage, LastCommandMessage, {})
ZELVO_FIELD(OBS, OptString, lastCommandFeedbackDetail, LastCommandFeedbackDetail, {})

// Undo hint and created-file seams (the canvas history has its own table; the applied plans' notices are the
// audit's)
ZELVO_FIELD(OBS, OptString, canvasUndoHint, CanvasUndoHint, {})
ZELVO_FIELD(OBS, OptReportedError, canvasUndoHintReason, CanvasUndoHintReason, {})
ZELVO_FIELD(OBS, OptString, canvasUndoHintDetail, CanvasUndoHintDetail, {})
ZELVO_FIELD(PLAIN, qint64, canvasUndoHintSerial, CanvasUndoHintSerial, 0)
ZELVO_FIELD(PLAIN, TaskHandle, canvasUndoHintTask, CanvasUndoHintTask, {})
ZELVO_FIELD(PLAIN, CreateEmptyFileExclusively, createEmptyFileExclusively, CreateEmptyFileExclusively, &createEmptyFileExclusivelyWithOpen)
ZELVO_FIELD(PLAIN, VolumeLookup, volumeUUIDForPath, VolumeUUIDForPath, &defaultVolumeUUIDForPath)

// The audit dock, its requests, its result and the landed timeline are the audit controller's; the export
// report is the file transfers'.
