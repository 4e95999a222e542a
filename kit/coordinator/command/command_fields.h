// The command part's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The cards selected when the last smart-organize action with files was produced; applying it takes them.
ZELVO_FIELD(PLAIN, OptProducedSelection, smartOrganizeSelectionAtProduce, SmartOrganizeSelectionAtProduce, {})
// The cards selected when the last relocate action on the selection was produced; applying it takes them.
ZELVO_FIELD(PLAIN, OptProducedSelection, relocateSelectionAtProduce, RelocateSelectionAtProduce, {})
