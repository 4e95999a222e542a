#pragma once

// What the benchmarks of the model-backed flows share: a loopback chat server on a thread of its own, a space of
// loose cards written straight to a database, the coordinator opened and settled over it, and the GUI thread's turns
// recorded while a flow runs.

#include "tests/support/fake_chat_server.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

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

/// Every gap between two turns of the GUI thread's event loop while it lives.
class TurnRecorder
{
public:
    TurnRecorder();
    const std::vector<double> &turns() const { return m_turns; }
    double longest() const;
    /// The GUI thread's CPU time in its longest turn by that measure: on a busy machine it tells the work done from
    /// the waiting for a core.
    double longestCpu() const { return m_longestCpu; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_lastCpu = -1;
    double m_longestCpu = 0;
    std::vector<double> m_turns;
};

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
