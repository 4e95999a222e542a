// The related-files controller's stored state, one row per field (see kit/coordinator/core/field_table.h for the
// idiom). No include guard.

// A scan was asked for while one ran: one follow-up starts when it ends.
ZELVO_FIELD(PLAIN, bool, relationScanPending, RelationScanPending, false)
// The scans that ended, not a flow's generation (that is `relationScanFlow`'s).
ZELVO_FIELD(PLAIN, qint64, relationScanGeneration, RelationScanGeneration, 0)
