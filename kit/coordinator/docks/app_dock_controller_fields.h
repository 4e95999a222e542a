// The tool dock controller's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The pin-limit hint while it shows, and the timer that takes it away.
ZELVO_FIELD(OBS, OptString, appDockPinLimitHint, AppDockPinLimitHint, {})
ZELVO_FIELD(PLAIN, DockTimerId, appDockPinLimitHintTimer, AppDockPinLimitHintTimer, 0)

// That a dock application did not start, while it shows, and the timer that takes it away.
ZELVO_FIELD(OBS, OptString, appDockLaunchFailure, AppDockLaunchFailure, {})
ZELVO_FIELD(PLAIN, DockTimerId, appDockLaunchFailureTimer, AppDockLaunchFailureTimer, 0)

// What the dock's stage is as wide as, and the files the pointer's dock item emphasises on the canvas.
ZELVO_FIELD(OBS, double, appDockStageWidth, AppDockStageWidth, 0)
ZELVO_FIELD(OBS, StringSet, appDockHoverEmphasisRefIds, AppDockHoverEmphasisRefIds, {})

// The space's own pins as last read off the GUI thread (none until the first read is in), and which read may land.
ZELVO_FIELD(PLAIN, OptDockPinList, storedAppDockPins, StoredAppDockPins, {})
ZELVO_FIELD(PLAIN, quint64, storedAppDockPinsGeneration, StoredAppDockPinsGeneration, 0)

// What the last refresh was computed from, and what was learnt of the desktop's default applications.
ZELVO_FIELD(PLAIN, OptAppDockContentInputs, lastAppDockContentInputs, LastAppDockContentInputs, {})
ZELVO_FIELD(PLAIN, DockApplicationCache, appDockDefaultAppCache, AppDockDefaultAppCache, {})
ZELVO_FIELD(PLAIN, StringSet, appDockNoAppKeys, AppDockNoAppKeys, {})
ZELVO_FIELD(PLAIN, StringIntMap, appDockFailureStrikesByKey, AppDockFailureStrikesByKey, {})
ZELVO_FIELD(PLAIN, DockSealMap, appDockSealStateByKey, AppDockSealStateByKey, {})
ZELVO_FIELD(PLAIN, DockTimerId, appDockSealRevivalTimer, AppDockSealRevivalTimer, 0)
ZELVO_FIELD(PLAIN, OptInt64, appDockSealRevivalDeadline, AppDockSealRevivalDeadline, {})

// The keys of the canvas's files as last collected off the GUI thread; the generation of the latest collection
// (an older one never lands), the publication it collects; the refresh steps that wait for the current keys.
ZELVO_FIELD(PLAIN, AppDockCanvasKeysPtr, appDockCanvasKeys, AppDockCanvasKeys, {})
ZELVO_FIELD(PLAIN, quint64, appDockKeysGeneration, AppDockKeysGeneration, 0)
ZELVO_FIELD(PLAIN, OptInt64, appDockKeysCollecting, AppDockKeysCollecting, {})
ZELVO_FIELD(PLAIN, AppDockKeyWaitList, appDockKeyWaits, AppDockKeyWaits, {})

// The desktop lookups on the worker: which refresh may publish, which answers may still be kept (the epoch moves
// when what was learnt of the desktop is forgotten), how many have not landed, and whether a seal probe runs.
ZELVO_FIELD(PLAIN, quint64, appDockLookupGeneration, AppDockLookupGeneration, 0)
ZELVO_FIELD(PLAIN, quint64, appDockLookupEpoch, AppDockLookupEpoch, 0)
ZELVO_FIELD(PLAIN, int, appDockLookupJobsInFlight, AppDockLookupJobsInFlight, 0)
ZELVO_FIELD(PLAIN, bool, appDockSealProbeInFlight, AppDockSealProbeInFlight, false)
// Extensions an earlier job is asking for: a later job leaves them to it (its answer lands first).
ZELVO_FIELD(PLAIN, StringSet, appDockExtensionKeysInFlight, AppDockExtensionKeysInFlight, {})
