// The docks' stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The inspector as the user wants it; it shows only while the audit does not hold the dock.
ZELVO_FIELD(OBS, bool, inspectorOpen, InspectorOpen, true)
ZELVO_FIELD(OBS, bool, inspectorReviewFooterOnScreen, InspectorReviewFooterOnScreen, false)

// Application dock and agent hand-off
ZELVO_FIELD(OBS, AppDockPresentation, appDockPresentation, AppDockPresentation, AppDockPresentation::empty())
ZELVO_FIELD(OBS, OptPendingAppDockOpenRequest, pendingAppDockOpenRequest, PendingAppDockOpenRequest, {})
