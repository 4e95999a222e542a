// The agent hand-off's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// The draft the hand-off sheet shows, and why the last attempt to build one failed.
ZELVO_FIELD(OBS, OptAgentContextDraft, pendingAgentContextDraft, PendingAgentContextDraft, {})
ZELVO_FIELD(OBS, OptReportedError, agentContextError, AgentContextError, {})
// A draft whose notes and space name are being read off the GUI thread, and which request may still land.
ZELVO_FIELD(OBS, bool, agentContextRequestInFlight, AgentContextRequestInFlight, false)
ZELVO_FIELD(PLAIN, quint64, agentContextRequestGeneration, AgentContextRequestGeneration, 0)

// What a canvas drag out to the dock carries: a group, or cards.
ZELVO_FIELD(OBS, OptString, agentContextDragGroupID, AgentContextDragGroupID, {})
ZELVO_FIELD(OBS, OptStringList, agentContextDragCardIDs, AgentContextDragCardIDs, {})
