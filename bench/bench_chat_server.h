#pragma once

#include <QByteArray>

#include <functional>

class QTcpServer;

namespace zelvo::bench {

/// Answers every request to `server` at once with a chat-completions reply whose body `nextBody` makes, one call per
/// request in the order they come.
void serveInstantChatReplies(QTcpServer &server, std::function<QByteArray()> nextBody);

} // namespace zelvo::bench
