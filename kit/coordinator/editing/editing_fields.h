// Group editing's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The group editor, and the name suggestion it may be filled from.
ZELVO_FIELD(OBS, OptGroupEdit, pendingGroupEdit, PendingGroupEdit, {})
ZELVO_FIELD(OBS, OptString, pendingGroupRenameSuggestion, PendingGroupRenameSuggestion, {})
ZELVO_FIELD(OBS, bool, groupEditPrefilledFromSuggestion, GroupEditPrefilledFromSuggestion, false)
// Confirmations the window asks for.
ZELVO_FIELD(OBS, OptString, pendingGroupDissolve, PendingGroupDissolve, {})
ZELVO_FIELD(OBS, OptString, pendingGroupRemove, PendingGroupRemove, {})
// Destinations of a dropped selection that stay while its card batches land, so that tidying does not delete them.
ZELVO_FIELD(PLAIN, StringSet, groupsAwaitingBatchMembers, GroupsAwaitingBatchMembers, {})
