/*
 * Answers HTTP requests on a loopback port with replies that a test has scripted. The bytes of a
 * connection are gathered until one whole request can be parsed; it is recorded and then answered
 * from the queue, by the handler or with a 500, in that order. Depending on the reply, the answer
 * goes out whole, cut short or byte by byte, or the connection hangs or is dropped. Everything
 * runs on Qt signals and timers, so the test must keep an event loop running while it waits.
 */
#include "tests/support/fake_chat_server.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <memory>

namespace zelvo::test {

struct FakeChatServer::State
{
    QTcpServer server;
    std::deque<Reply> queue;
    Handler handler;
    QList<Request> requests;
    int connections = 0;
};

namespace {

/// Parses one complete request from the buffer; false while more bytes are needed.
bool parseFakeRequest(const QByteArray &buffer, FakeChatServer::Request &request)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Names were stored in lower case, so the lookup works however the client wrote them. Without
    // the header the length is 0 and the request ends with its head. With the blank line at offset
    // 40 and a length of 5, 49 bytes are needed.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);
    return true;
}

QByteArray fakeReplyHead(const FakeChatServer::Reply &reply)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    bool hasContentType = false;
    for (const auto &[name, value] : reply.headers) {
        text += name + ": " + value + "\r\n";
        hasContentType = hasContentType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasContentType)
        text += "Content-Type: application/json\r\n";
    // The full body size is announced even if `cutAfter` sends less: with 10 bytes and a cut after
    // 4, the client is promised 10 and sees the connection close after 4.
    text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    return text;
}

void writeFakeReply(QTcpSocket *socket, const FakeChatServer::Reply &reply)
{
    // A negative `cutAfter` sends the whole body, while 0 sends the head alone.
    socket->write(fakeReplyHead(reply) + (reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body));
    // Qt closes the connection only after the pending bytes are written, so the reply is not lost.
    socket->disconnectFromHost();
}

// The head at once, then one byte of the body per tick until it is all sent (or the client has gone).
void trickleFakeReply(QTcpSocket *socket, const FakeChatServer::Reply &reply)
{
    socket->write(fakeReplyHead(reply));
    // As a child of the socket, the timer ends with it when the client disconnects.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    // A body of 3 bytes takes four ticks: three send one byte each and the fourth closes the
    // connection. `cutAfter` plays no part on this path.
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = reply.body] {
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    timer->start(reply.trickleMs);
}

} // namespace

QJsonObject FakeChatServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// A negative index counts from the end, so -1 with three messages reads the one at 2. Content may
// be a plain string or a list of parts, whose texts are joined; parts without text add nothing.
QString FakeChatServer::Request::messageText(qsizetype index) const
{
    const QJsonArray messages = json().value(QLatin1String("messages")).toArray();
    const QJsonValue content = messages.at(index < 0 ? messages.size() + index : index).toObject().value("content");
    if (content.isString())
        return content.toString();
    QString text;
    for (const QJsonValue &part : content.toArray())
        text += part.toObject().value(QLatin1String("text")).toString();
    return text;
}

FakeChatServer::Reply FakeChatServer::Reply::content(const QString &content)
{
    const QJsonObject body{{QStringLiteral("choices"),
                            QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                    QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                {QStringLiteral("content"), content}}}}}}};
    Reply reply;
    reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return reply;
}

FakeChatServer::Reply FakeChatServer::Reply::withStatus(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeChatServer::FakeChatServer() : m_state(std::make_shared<State>()) {}

FakeChatServer::~FakeChatServer()
{
    m_state->server.close();
}

bool FakeChatServer::start()
{
    // A raw pointer, because a shared one held by the server's own connection would keep the state
    // alive for good.
    State *state = m_state.get();
    QObject::connect(&state->server, &QTcpServer::newConnection, &state->server, [state] {
        while (QTcpSocket *socket = state->server.nextPendingConnection()) {
            ++state->connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A request may arrive in several pieces, so the buffer outlives a single `readyRead`
            // and belongs to this connection alone.
            auto buffer = std::make_shared<QByteArray>();
            // Each connection gets one answer; bytes that arrive later are not parsed again.
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [state, socket, buffer, answered] {
                buffer->append(socket->readAll());
                Request request;
                if (*answered || !parseFakeRequest(*buffer, request))
                    return;
                *answered = true;
                state->requests.append(request);
                Reply reply;
                // Queued replies go first and are used up one by one; the handler is asked only
                // once the queue is empty.
                if (!state->queue.empty()) {
                    reply = state->queue.front();
                    state->queue.pop_front();
                } else if (state->handler) {
                    reply = state->handler(request);
                } else {
                    reply = Reply::withStatus(500, R"({"error":{"message":"no scripted reply"}})");
                }
                // The socket stays open without a byte sent, which lets a client run into its
                // timeout. The request is already recorded and the queued reply is spent.
                if (reply.hang)
                    return;
                if (reply.drop) {
                    socket->abort();
                    return;
                }
                // The client may leave during the delay, and its socket is then deleted; the guard
                // turns null in that case.
                QPointer<QTcpSocket> guard(socket);
                QTimer::singleShot(reply.delayMs, socket, [guard, reply] {
                    if (!guard)
                        return;
                    if (reply.trickleMs > 0)
                        trickleFakeReply(guard, reply);
                    else
                        writeFakeReply(guard, reply);
                });
            });
        }
    });
    // Port 0 lets the system pick a free port, so `port()` and `url()` are useful only after this
    // has succeeded.
    return state->server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeChatServer::port() const
{
    return m_state->server.serverPort();
}

QString FakeChatServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
}

void FakeChatServer::enqueue(Reply reply)
{
    m_state->queue.push_back(std::move(reply));
}

void FakeChatServer::setHandler(Handler handler)
{
    m_state->handler = std::move(handler);
}

const QList<FakeChatServer::Request> &FakeChatServer::requests() const
{
    return m_state->requests;
}

// Counts accepted connections, including those that never sent a complete request, so it can
// exceed the number of recorded requests.
int FakeChatServer::connectionCount() const
{
    return m_state->connections;
}

} // namespace zelvo::test
