#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

struct AgentContextDraft;
struct AgentContextTask;

/// A draft as JSON for tools and state dumps: {"id","client","applicationURL","spaceName","files","groups"}, each
/// file with its "reference" (bookmark bytes in base64; the native metadata and aspect ratio, which no hand-off
/// reads, left out) and its "groupID"/"note" only when set.
nlohmann::json agentContextDraftJson(const AgentContextDraft &draft);
/// Reads what `agentContextDraftJson` writes. Throws `JsonDecodingError`.
AgentContextDraft agentContextDraftFromJson(const nlohmann::json &json);

/// {"id" (lower case), "name" (only when set), "directory"}.
nlohmann::json agentContextTaskJson(const AgentContextTask &task);

} // namespace zelvo
