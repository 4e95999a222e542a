// The relocation suggestions' stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// Never holds a suggestion that keeps its card loose.
ZELVO_FIELD(OBS, AggregationSuggestionList, pendingSuggestions, PendingSuggestions, {})
// Cards decided on (accepted, ignored, applied): automatic runs never offer them again. Only grows.
ZELVO_FIELD(PLAIN, StringSet, processedRelocateCardIds, ProcessedRelocateCardIds, {})
// Understood cards the latest runs left loose; emptied whenever no suggestion is pending.
ZELVO_FIELD(OBS, StringSet, relocateUnmatchedCardIds, RelocateUnmatchedCardIds, {})
