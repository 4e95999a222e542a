/*
 * Maps each dock client to its fixed strings: a stored id, a shown name, a bundle identifier and
 * desktop entry names. The mappings are plain switches without shared state. The reverse look-up
 * by id walks allAgentDockClients(), so a client left out of that list could not be found by its
 * id.
 */
#include "kit/dock/agent_dock_client.h"

namespace zelvo {

QList<AgentDockClient> allAgentDockClients()
{
    return {AgentDockClient::Claude, AgentDockClient::Codex, AgentDockClient::ChatGPT};
}

QString agentDockClientId(AgentDockClient client)
{
    switch (client) {
    case AgentDockClient::Claude: return QStringLiteral("claude");
    case AgentDockClient::Codex: return QStringLiteral("codex");
    case AgentDockClient::ChatGPT: return QStringLiteral("chatgpt");
    }
    // Each enumerator returns above and getting here is undefined behaviour, so a new client needs
    // its own case in each of these switches.
    Q_UNREACHABLE();
    return QString();
}

std::optional<AgentDockClient> agentDockClientFromId(const QString &id)
{
    for (const AgentDockClient client : allAgentDockClients()) {
        // The match is exact and case-sensitive: "codex" gives Codex, "Codex" gives none.
        if (agentDockClientId(client) == id)
            return client;
    }
    return std::nullopt;
}

QString agentDockClientName(AgentDockClient client)
{
    switch (client) {
    case AgentDockClient::Claude: return QStringLiteral("Claude");
    // Name and id do not correspond: the client stored as "codex" is shown as "ChatGPT", and the
    // one stored as "chatgpt" as "ChatGPT Classic".
    case AgentDockClient::Codex: return QStringLiteral("ChatGPT");
    case AgentDockClient::ChatGPT: return QStringLiteral("ChatGPT Classic");
    }
    Q_UNREACHABLE();
    return QString();
}

QString agentDockClientBundleIdentifier(AgentDockClient client)
{
    switch (client) {
    case AgentDockClient::Claude: return QStringLiteral("com.anthropic.claudefordesktop");
    case AgentDockClient::Codex: return QStringLiteral("com.openai.codex");
    case AgentDockClient::ChatGPT: return QStringLiteral("com.openai.chat");
    }
    Q_UNREACHABLE();
    return QString();
}

QStringList agentDockClientDesktopEntries(AgentDockClient client)
{
    switch (client) {
    case AgentDockClient::Claude:
        return {QStringLiteral("com.anthropic.claudefordesktop.desktop"), QStringLiteral("claude-desktop.desktop"),
                QStringLiteral("claude.desktop")};
    case AgentDockClient::Codex:
        return {QStringLiteral("com.openai.codex.desktop"), QStringLiteral("codex.desktop")};
    case AgentDockClient::ChatGPT:
        return {QStringLiteral("com.openai.chat.desktop"), QStringLiteral("chatgpt.desktop")};
    }
    Q_UNREACHABLE();
    return QStringList();
}

} // namespace zelvo
