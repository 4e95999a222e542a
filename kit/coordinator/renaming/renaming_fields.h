// The renaming part's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The error of the last failed rename, shown until it is closed.
ZELVO_FIELD(OBS, OptString, renameError, RenameError, {})
// The name field of a card or the template of a set of cards, while the inspector shows it.
ZELVO_FIELD(OBS, OptRenameInput, renameInput, RenameInput, {})
