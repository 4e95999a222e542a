#include "kit/telemetry/egress/cancelled_network_reply.h"

namespace zelvo {

CancelledNetworkReply::CancelledNetworkReply(QNetworkAccessManager::Operation operation,
                                             const QNetworkRequest &request, QObject *parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    // The caller connects to the signals after it gets the reply back, so they are sent from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT errorOccurred(QNetworkReply::OperationCanceledError);
            Q_EMIT finished();
        },
        Qt::QueuedConnection);
}

} // namespace zelvo
