#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>

#include <functional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkRequest;

namespace zelvo {

/// What one POST brought back: the HTTP status with its body and headers.
struct CancellablePostReply
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

/// Posts once on the calling thread's event loop. A stop request (from any thread) aborts the transfer and ends in
/// `ModelRequestCancelled`; a time-out (an abort nobody asked for) and every other transport failure end in
/// `ModelProviderError::network`. `beforeTransportStart` runs before the transfer starts, `onCommitted` right after.
QCoro::Task<CancellablePostReply> postCancellable(QNetworkAccessManager *network, QNetworkRequest request,
                                                  QByteArray payload, std::stop_token stop,
                                                  std::function<void()> beforeTransportStart = {},
                                                  std::function<void()> onCommitted = {});

} // namespace zelvo
