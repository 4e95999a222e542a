// The edit gate's stored facts, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// `isArchived` is filled by the constructor from the space's record. No include guard.

ZELVO_FIELD(OBS, bool, isArchived, IsArchived, false)
ZELVO_FIELD(OBS, bool, isIngestPlacementInFlight, IsIngestPlacementInFlight, false)
ZELVO_FIELD(OBS, bool, isBackgroundEditInFlight, IsBackgroundEditInFlight, false)
