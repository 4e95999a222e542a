#pragma once

// Which dock applications are the agent applications. On this desktop a dock item is named by its desktop-file id
// ("com.openai.codex.desktop") when the desktop found it, and by the client's own id ("com.openai.codex") when the
// agent applications' state did; both name the same client.

#include "kit/dock/agent_context_draft.h"
#include "kit/dock/app_dock_items.h"

#include <QString>

#include <optional>

namespace zelvo {

class AppDockSystemPerforming;

/// The hand-off client of a dock application: Cowork for Claude, Codex for Codex; none for every other one (the
/// classic chat application included).
std::optional<AgentContextClient> agentHandoffClientOf(const QString &bundleIdentifier);

/// The classic chat application, which takes no hand-off and opens no canvas files.
bool isClassicChatApplication(const QString &bundleIdentifier);

/// The installed application of a dock item: by its id (and the path it was last found at); for an agent client,
/// also under each desktop entry name the client is installed by (answered under the id asked for).
std::optional<AppDockResolvedApplication> findDockApplication(const AppDockSystemPerforming &system,
                                                              const QString &bundleIdentifier,
                                                              const std::optional<QString> &lastKnownPath);

} // namespace zelvo
