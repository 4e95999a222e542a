#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The external AI assistant applications the tool dock can pin, in the order of `allAgentDockClients()`.
enum class AgentDockClient { Claude, Codex, ChatGPT };

/// Every client, in the order the dock and the settings list them.
QList<AgentDockClient> allAgentDockClients();

/// The stored name of a client ("claude", "codex", "chatgpt"), and back; an unknown name gives none.
QString agentDockClientId(AgentDockClient client);
std::optional<AgentDockClient> agentDockClientFromId(const QString &id);

/// The name shown for a client, never translated: "Claude", "ChatGPT", "ChatGPT Classic".
QString agentDockClientName(AgentDockClient client);
/// The identifier the dock knows the client's application by.
QString agentDockClientBundleIdentifier(AgentDockClient client);
/// The desktop entry file names under which the client's application is installed on this desktop, most specific
/// first (its reverse-domain name, then the names its packages use).
QStringList agentDockClientDesktopEntries(AgentDockClient client);

inline size_t qHash(AgentDockClient client, size_t seed = 0) noexcept
{
    return ::qHash(int(client), seed);
}

} // namespace zelvo
