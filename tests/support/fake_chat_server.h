#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;

namespace zelvo::test {

/// A scripted HTTP server on 127.0.0.1 standing in for chat-completions endpoints (and the relay). Each fixture
/// starts its own in `SetUp`; the port is chosen by the system and read back into base URLs.
class FakeChatServer
{
public:
    /// One request as received.
    struct Request
    {
        QByteArray method;
        QByteArray path;
        /// Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;

        QJsonObject json() const;
        /// The text of the chat message at `index` (from the end when negative), its text parts joined.
        QString messageText(qsizetype index) const;
    };

    /// One answer.
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        /// Answer only after this long.
        int delayMs = 0;
        /// Never answer (until the client gives up).
        bool hang = false;
        /// Close the connection without answering.
        bool drop = false;
        /// When above 0: the status line and headers at once, then the body one byte every this many milliseconds.
        int trickleMs = 0;
        /// When 0 or more: the head announces the whole body, but only this many of its bytes are sent before the
        /// connection closes (a reply cut off in transit).
        qsizetype cutAfter = -1;

        /// A 200 chat-completions reply whose first choice carries `content`.
        static Reply content(const QString &content);
        static Reply withStatus(int status, const QByteArray &body = {});
    };
    using Handler = std::function<Reply(const Request &)>;

    FakeChatServer();
    ~FakeChatServer();
    FakeChatServer(const FakeChatServer &) = delete;
    FakeChatServer &operator=(const FakeChatServer &) = delete;

    /// Listens on 127.0.0.1, port 0; false when that failed.
    bool start();
    quint16 port() const;
    /// "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString &path = QStringLiteral("/v1")) const;

    /// Replies taken in order, one per request; when they run out, `handler` answers (or 500 without one).
    void enqueue(Reply reply);
    void setHandler(Handler handler);

    const QList<Request> &requests() const;
    /// The connections accepted so far, whether or not a whole request arrived on them.
    int connectionCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zelvo::test
