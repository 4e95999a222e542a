// The navigation's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The canvas search: the field's text, the hits and the one that has the focus.
ZELVO_FIELD(OBS, QString, searchQuery, SearchQuery, {})
ZELVO_FIELD(OBS, bool, searchActive, SearchActive, false)
ZELVO_FIELD(OBS, qint64, searchMatchCount, SearchMatchCount, 0)
ZELVO_FIELD(OBS, qint64, searchFocusRequestGeneration, SearchFocusRequestGeneration, 0)
ZELVO_FIELD(OBS, StringSet, searchMatchedCardIds, SearchMatchedCardIds, {})
ZELVO_FIELD(OBS, QStringList, searchOrderedCardIds, SearchOrderedCardIds, {})
ZELVO_FIELD(OBS, qint64, searchNavIndex, SearchNavIndex, -1)
// The counter that outdates older search requests.
ZELVO_FIELD(OBS, qint64, searchIntentSeq, SearchIntentSeq, 0)
ZELVO_FIELD(OBS, OptActiveSearchDecision, activeSearchDecision, ActiveSearchDecision, {})
