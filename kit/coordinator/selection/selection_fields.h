// The selection's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

ZELVO_FIELD(OBS, StringSet, selectedCardIds, SelectedCardIds, {})
// Selecting or clearing a group always ends a marquee group selection.
ZELVO_FIELD(OBSR, OptString, selectedGroupId, SelectedGroupId, {})
ZELVO_FIELD(OBS, StringSet, spatialSelectionGroupIds, SpatialSelectionGroupIds, {})
// The attached view's link highlight follows a change.
ZELVO_FIELD(OBSR, OptString, selectedAssociationId, SelectedAssociationId, {})
ZELVO_FIELD(OBS, bool, showAllAssociations, ShowAllAssociations, false)
// The block a natural-language request in flight targets: stamped by the search entry (no utterance) and by the
// agent command (its utterance); the command it produces reads it.
ZELVO_FIELD(OBS, OptNLBlockTargetFlight, nlBlockTargetFlight, NLBlockTargetFlight, {})
