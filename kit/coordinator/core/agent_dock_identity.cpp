#include "kit/coordinator/core/agent_dock_identity.h"

#include "kit/dock/agent_dock_client.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/app_dock_system_performing.h"

namespace zelvo {

std::optional<AgentContextClient> agentHandoffClientOf(const QString &bundleIdentifier)
{
    switch (AgentDockState::clientOf(bundleIdentifier).value_or(AgentDockClient::ChatGPT)) {
    case AgentDockClient::Claude: return AgentContextClient::Cowork;
    case AgentDockClient::Codex: return AgentContextClient::Codex;
    case AgentDockClient::ChatGPT: break;
    }
    return std::nullopt;
}

bool isClassicChatApplication(const QString &bundleIdentifier)
{
    return AgentDockState::clientOf(bundleIdentifier) == AgentDockClient::ChatGPT;
}

std::optional<AppDockResolvedApplication> findDockApplication(const AppDockSystemPerforming &system,
                                                              const QString &bundleIdentifier,
                                                              const std::optional<QString> &lastKnownPath)
{
    if (std::optional<AppDockResolvedApplication> found = system.installedApplication(bundleIdentifier, lastKnownPath))
        return found;
    const std::optional<AgentDockClient> client = AgentDockState::clientOf(bundleIdentifier);
    if (!client)
        return std::nullopt;
    // The client's own id is no desktop-file id: its entry is found under the names it is installed by, and
    // answers under the id it was asked for, as the agent applications' state names it.
    for (const QString &entry : agentDockClientDesktopEntries(*client)) {
        if (entry == bundleIdentifier)
            continue;
        if (std::optional<AppDockResolvedApplication> found = system.installedApplication(entry, lastKnownPath)) {
            found->bundleIdentifier = bundleIdentifier;
            return found;
        }
    }
    return std::nullopt;
}

} // namespace zelvo
