/*
 * Turns a QTcpServer into a minimal HTTP responder driven by signals from the event loop. Each
 * accepted socket has its own buffer, where bytes gather until the headers and the declared body
 * have arrived; the reply then goes out on that same socket, which is left open.
 */
#include "bench/bench_chat_server.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace zelvo::bench {

void serveInstantChatReplies(QTcpServer &server, std::function<QByteArray()> nextBody)
{
    // Shared so that all connections call the same callable; a copy per handler would split any
    // state it keeps, such as a reply counter.
    auto bodies = std::make_shared<std::function<QByteArray()>>(std::move(nextBody));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, bodies] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, bodies] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype lengthAt = buffer->toLower().indexOf("content-length:");
                // A request without the header counts as having no body; 15 is the length of
                // "content-length:".
                const qsizetype length =
                    lengthAt < 0 ? 0
                                 : buffer->mid(lengthAt + 15, buffer->indexOf('\r', lengthAt) - lengthAt - 15)
                                       .trimmed()
                                       .toLongLong();
                // With the blank line found at 100 and a declared length of 20, it waits for 124
                // bytes, since readyRead may deliver a request in pieces.
                if (buffer->size() < end + 4 + length)
                    return;
                buffer->remove(0, end + 4 + length);
                const QByteArray body = (*bodies)();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    });
}

} // namespace zelvo::bench
