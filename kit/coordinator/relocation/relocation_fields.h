// The relocation suggestions' stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// Never holds a suggestion that keeps its card loose.
ZELVO_FIELD(OBS, AggregationSuggestionList, pendingSuggestions, PendingSuggestions, {})
// Cards decided on (accepted, ignored, applied): automatic runs never offer them again. Only grows.
ZELVO_FIELD(PLAIN, StringSet, processedRelocateCardIds, ProcessedRelocateCardIds, {})
// Understood cards the latest runs left loose; emptied whenever no suggestion is pending.
ZELVO_FIELD(OBS, StringSet, relocateUnmatchedCardIds, RelocateUnmatchedCardIds, {})
// Cards the model placed nowhere, each with the fingerprint of the candidate groups at that time: automatic runs skip
// them while the fingerprint stays.
ZELVO_FIELD(OBS, StringMap, relocateLooseJudged, RelocateLooseJudged, {})
// A manual run is in progress.
ZELVO_FIELD(OBS, bool, relocateInFlight, RelocateInFlight, false)
// The chosen cards the last manual run left out because of its cap; none when nothing was left out.
ZELVO_FIELD(OBS, OptRelocateCount, relocateTruncatedCount, RelocateTruncatedCount, {})
// Batch operations between their entry and their exit, manual and automatic alike.
ZELVO_FIELD(OBS, qint64, activeRelocateBatches, ActiveRelocateBatches, 0)
// Counts manual starts: a manual run's end clears `relocateInFlight` only while the count is the one it started with.
ZELVO_FIELD(PLAIN, qint64, relocateGeneration, RelocateGeneration, 0)
