// The command part's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The cards selected when the last smart-organize action with files was produced; applying it takes them.
ZELVO_FIELD(PLAIN, OptProducedSelection, smartOrganizeSelectionAtProduce, SmartOrganizeSelectionAtProduce, {})
// The cards selected when the last relocate action on the selection was produced; applying it takes them.
ZELVO_FIELD(PLAIN, OptProducedSelection, relocateSelectionAtProduce, RelocateSelectionAtProduce, {})
// The newest request of a menu command for the command bar to show, until the bar takes it.
ZELVO_FIELD(OBS, OptCommandBarPresentationRequest, commandBarPresentationRequest, CommandBarPresentationRequest, {})
// The natural-language search in flight, opened when a typed instruction lifts off; its hits clear it.
ZELVO_FIELD(OBS, OptNLSearchFlight, nlSearchFlight, NLSearchFlight, {})
// The start stamp of the flow-block split that runs; none when none runs.
ZELVO_FIELD(PLAIN, OptMenuCommandStamp, menuProduceStartedAt, MenuProduceStartedAt, {})
