#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace zelvo {

/// What one POST brought back: the HTTP status with its body and headers.
struct CancellablePostReply
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

/// The largest reply body taken from a model service (4 MiB). A longer one, announced or streamed, is refused as it
/// arrives, before the rest of it is read.
inline constexpr qint64 modelReplyBodyLimit = qint64(4) << 20;

/// The detail of the `ModelProviderError::invalidResponse` that refuses such a body.
QString modelReplyTooLargeText();

/// The detail of the `ModelProviderError::network` that ends a transfer which ran out of time.
QString modelRequestTimedOutText();

/// Whether a finished reply failed in transport (the connection refused, reset or closed before the announced body
/// was in, and the like), as opposed to an HTTP status outside 2xx, which the reply's error also names.
bool replyFailedInTransport(const QNetworkReply &reply);
/// The same, also when the network layer let a short body pass: a reply that announced its length (sent as it is,
/// not encoded) and closed with fewer bytes than that, `received` being the bytes read.
bool replyFailedInTransport(const QNetworkReply &reply, qint64 received);

/// Posts once on the calling thread's event loop. A stop request (from any thread) aborts the transfer and ends in
/// `ModelRequestCancelled`; a transfer still running at `deadline` (however much of the reply has arrived) is aborted,
/// and such a time-out, an abort nobody asked for and every other transport failure (a reply cut off in transit too,
/// whatever part of its body arrived) end in `ModelProviderError::network`; a body over `modelReplyBodyLimit` ends in
/// `ModelProviderError::invalidResponse`.
/// `beforeTransportStart` runs before the transfer starts, `onCommitted` right after.
QCoro::Task<CancellablePostReply> postCancellable(QNetworkAccessManager *network, QNetworkRequest request,
                                                  QByteArray payload, std::stop_token stop,
                                                  std::function<void()> beforeTransportStart = {},
                                                  std::function<void()> onCommitted = {},
                                                  QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

} // namespace zelvo
