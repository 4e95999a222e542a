// The group AI's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The group whose name suggestion is being generated; at most one runs in the space.
ZELVO_FIELD(OBS, OptString, groupRenameSuggestionInFlightId, GroupRenameSuggestionInFlightId, {})
// The running name suggestion.
ZELVO_FIELD(OBS, TaskHandle, groupRenameSuggestionTask, GroupRenameSuggestionTask, {})
// The summary generation started last.
ZELVO_FIELD(OBS, TaskHandle, groupSummaryTask, GroupSummaryTask, {})
// The running summary generation of each group.
ZELVO_FIELD(OBS, TaskHandleMap, groupSummaryTaskByGroup, GroupSummaryTaskByGroup, {})
// Moves on for every summary started in the space.
ZELVO_FIELD(OBS, qint64, groupSummaryGeneration, GroupSummaryGeneration, 0)
// Per group, the generation of its newest summary; an older one publishes nothing.
ZELVO_FIELD(OBS, StringIntMap, groupSummaryLatestGeneration, GroupSummaryLatestGeneration, {})
// The group whose summary the newest generation writes.
ZELVO_FIELD(OBS, OptString, groupSummaryGeneratingId, GroupSummaryGeneratingId, {})
// Groups whose last summary attempt failed.
ZELVO_FIELD(OBS, StringSet, groupSummaryFailedIds, GroupSummaryFailedIds, {})
// The error of a failed attempt, when there was one.
ZELVO_FIELD(OBS, ReportedErrorMap, groupSummaryFailureReasons, GroupSummaryFailureReasons, {})
// At most this many member cards are described to the model.
ZELVO_FIELD(PLAIN, qint64, groupSummaryVisibleInputCap, GroupSummaryVisibleInputCap, 100)
// The member input of the last stored summary that saw only part of its group: the same partial input is not asked
// about again.
ZELVO_FIELD(PLAIN, GroupSummaryInputMap, groupSummaryTruncatedInputByGroup, GroupSummaryTruncatedInputByGroup, {})
