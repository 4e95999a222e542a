#pragma once

// What the benchmarks of the model-backed flows share: a loopback chat server on a thread of its own, a space of
// loose cards written straight to a database, the coordinator opened and settled over it, and the GUI thread's turns
// recorded while a flow runs.

#include "bench/bench_turn_probe.h"
#include "tests/support/fake_chat_server.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace zelvo {

class DatabaseQueue;
class ModelProvider;
class SessionCoordinator;

namespace bench {

/// The fake server on a thread of its own, so that answering costs the GUI thread nothing.
class ChatServerThread
{
public:
    using Handler = std::function<test::FakeChatServer::Reply(const test::FakeChatServer::Request &)>;
    explicit ChatServerThread(Handler handler);
    ~ChatServerThread();
    ChatServerThread(const ChatServerThread &) = delete;
    ChatServerThread &operator=(const ChatServerThread &) = delete;

    bool started() const { return m_started; }
    QString url() const { return m_url; }
    int requestCount();

private:
    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<test::FakeChatServer> m_server;
    bool m_started = false;
    QString m_url;
};

/// A chat-completions provider of the server's address.
std::shared_ptr<ModelProvider> chatProvider(const QString &url);

/// Turns the event loop until `done` holds, at most `limitMs`.
bool serveUntil(const std::function<bool()> &done, int limitMs = 120'000);
/// Turns the event loop until the pools are idle and nothing arrived for `quietMs`.
void serveUntilQuiet(int quietMs = 300);
/// The one-minute load average; -1 when it cannot be read.
double loadAverage();

struct LooseSpace
{
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    QStringList cardIds;
    QStringList refIds;
};

/// A space of loose cards on a grid, one document each, in a new database at `dbPath`; `pathOf` gives each file's
/// path (the files need not exist).
LooseSpace writeLooseSpace(const QString &dbPath, int cards, const std::function<QString(int)> &pathOf);
/// The space's coordinator once its snapshot holds every card and its pools are quiet.
std::shared_ptr<SessionCoordinator> openSettled(const LooseSpace &space);

} // namespace bench
} // namespace zelvo
