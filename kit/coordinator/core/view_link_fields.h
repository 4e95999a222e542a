// The view link's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom). Setters are
// private to `ViewLink`. No include guard.

// The attached canvas view and the scale it shows
ZELVO_FIELD(OBS, CanvasViewPointer, canvasView, CanvasView, {})
ZELVO_FIELD(OBS, double, canvasScale, CanvasScale, 1.0)
// The delayed store of the last viewport of a burst of changes
ZELVO_FIELD(OBS, TaskHandle, viewportSaveTask, ViewportSaveTask, {})
ZELVO_FIELD(PLAIN, OptCanvasViewport, pendingViewportSave, PendingViewportSave, {})
// Card layers built ahead (a prepared or parked canvas), handed to the view when it attaches
ZELVO_FIELD(PLAIN, PreparedCardLayers, preparedAttachmentLayers, PreparedAttachmentLayers, {})
// The viewport the space stores, as last read or written by the link; none until known (read where a view attaches)
ZELVO_FIELD(PLAIN, OptStoredViewportRead, knownStoredViewport, KnownStoredViewport, {})
// The stored viewport is being read on a worker; the attached view waits for it to be put back (until it is moved)
ZELVO_FIELD(PLAIN, bool, storedViewportReading, StoredViewportReading, false)
ZELVO_FIELD(PLAIN, bool, storedViewportRestorePending, StoredViewportRestorePending, false)
