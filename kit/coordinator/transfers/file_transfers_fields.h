// The file transfers' stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// Cards whose files wait for the confirmation to go to the Trash, and how many cards of other spaces show them.
ZELVO_FIELD(OBS, OptStringSet, pendingTrashRequest, PendingTrashRequest, {})
ZELVO_FIELD(OBS, qint64, pendingTrashOtherSpaceCardCount, PendingTrashOtherSpaceCardCount, 0)
// The report of the last export that copied at least one file.
ZELVO_FIELD(OBS, OptExecutionReport, recentExportReport, RecentExportReport, {})
// A trash or export that failed, or whose items partly failed, for the notices to show.
ZELVO_FIELD(OBS, OptTransferFailure, transferFailure, TransferFailure, {})
// A trash or export runs on the apply runner; until it has reported, no second one starts.
ZELVO_FIELD(OBS, bool, transferRunning, TransferRunning, false)
