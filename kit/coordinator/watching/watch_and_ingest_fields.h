// The stored state of folder watching, new files and ingest, one row per field (see
// kit/coordinator/core/field_table.h for the idiom). No include guard.

// The watch set-up prepared with the space's canvas, taken by the first start.
ZELVO_FIELD(PLAIN, OptWatchPreparation, preparedWatch, PreparedWatch, {})
ZELVO_FIELD(OBS, StringSet, pendingNewFilePaths, PendingNewFilePaths, {})
ZELVO_FIELD(OBS, OptStringSet, normalizedSourceRootsCache, NormalizedSourceRootsCache, {})
ZELVO_FIELD(PLAIN, StringMap, normalizedPendingPathCache, NormalizedPendingPathCache, {})
ZELVO_FIELD(OBS, bool, newFileScanTruncated, NewFileScanTruncated, false)
ZELVO_FIELD(PLAIN, qint64, backfillScanEntryCap, BackfillScanEntryCap, 10000)
ZELVO_FIELD(OBS, SessionWatcherPointer, watcher, Watcher, {})
ZELVO_FIELD(PLAIN, qint64, activeAsyncIngestThreshold, ActiveAsyncIngestThreshold, 200)
ZELVO_FIELD(OBS, OptIngestProgress, ingestProgress, IngestProgress, {})
ZELVO_FIELD(PLAIN, bool, archiveAfterIngestPlacement, ArchiveAfterIngestPlacement, false)
// Archives written so far: a reactivation written on a worker yields to an archive made meanwhile.
ZELVO_FIELD(PLAIN, qint64, archiveGeneration, ArchiveGeneration, 0)
ZELVO_FIELD(OBS, qint64, newFileArrivalGeneration, NewFileArrivalGeneration, 0)
ZELVO_FIELD(OBS, qint64, dismissedNewFileToastGeneration, DismissedNewFileToastGeneration, -1)
ZELVO_FIELD(OBS, bool, reviewSceneRequestPending, ReviewSceneRequestPending, false)
ZELVO_FIELD(OBS, OptIgnoreOutcome, lastIgnoreOutcome, LastIgnoreOutcome, {})
ZELVO_FIELD(OBS, bool, lastIgnoreRevertFailed, LastIgnoreRevertFailed, false)
