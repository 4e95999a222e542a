// The view requests' stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// Drags of cards out of the canvas, and what they target.
ZELVO_FIELD(OBS, bool, isDraggingOut, IsDraggingOut, false)
ZELVO_FIELD(OBS, OptAppDockDragSession, appDockDragSession, AppDockDragSession, {})
ZELVO_FIELD(OBS, bool, externalAppDragTargeting, ExternalAppDragTargeting, false)
ZELVO_FIELD(PLAIN, TaskHandle, externalAppDragClearTask, ExternalAppDragClearTask, {})
ZELVO_FIELD(PLAIN, DragOutCallback, onCanvasDragOutChanged, OnCanvasDragOutChanged, {})
ZELVO_FIELD(PLAIN, DropZoneCallback, shelfDropZoneAtScreenPoint, ShelfDropZoneAtScreenPoint, {})

// Feedback of files imported from outside.
ZELVO_FIELD(OBS, qint64, externalImportCount, ExternalImportCount, 0)
ZELVO_FIELD(OBS, OptString, externalImportError, ExternalImportError, {})

// Preview and the calendar panel.
ZELVO_FIELD(OBS, OptUrl, previewURL, PreviewURL, {})
ZELVO_FIELD(OBS, UrlList, previewItems, PreviewItems, {})
ZELVO_FIELD(OBS, bool, previewIslandOpen, PreviewIslandOpen, false)
ZELVO_FIELD(OBS, CalendarPanelTab, calendarPanelTab, CalendarPanelTab, CalendarPanelTab::Files)
ZELVO_FIELD(OBS, OptString, preferredCalendarPanelGroupId, PreferredCalendarPanelGroupId, {})
ZELVO_FIELD(PLAIN, ObjectPointer, calendarPanelHost, CalendarPanelHost, {})
ZELVO_FIELD(PLAIN, bool, calendarPanelHostingEnabled, CalendarPanelHostingEnabled, false)

// The stack browse the attached view shows, and where it is hosted.
ZELVO_FIELD(OBS, OptStackBrowsePresentation, stackBrowsePresentation, StackBrowsePresentation, {})
ZELVO_FIELD(PLAIN, ObjectPointer, stackBrowseHost, StackBrowseHost, {})

// Compare.
ZELVO_FIELD(OBS, FileRefRecordList, compareRefs, CompareRefs, {})
ZELVO_FIELD(OBS, OptString, compareLimitHint, CompareLimitHint, {})
ZELVO_FIELD(PLAIN, TaskHandle, compareLimitHintTask, CompareLimitHintTask, {})

// A file to reveal once a view is attached and laid out.
ZELVO_FIELD(OBS, OptString, pendingFileReveal, PendingFileReveal, {})

// The right dock, and whether the audit held the dock when it was last reconciled.
ZELVO_FIELD(OBS, RightDock, rightDock, RightDock, RightDock::None)
ZELVO_FIELD(PLAIN, bool, wasAuditDockedForRightDock, WasAuditDockedForRightDock, false)
