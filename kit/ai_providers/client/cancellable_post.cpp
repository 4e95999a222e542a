#include "kit/ai_providers/client/cancellable_post.h"

#include "kit/ai_providers/model_provider_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <mutex>

namespace zelvo {

// Named rather than anonymous: the coroutine frame holds these types.
namespace cancellable_post_detail {

/// The cancel flag and the running reply of one transfer, guarded against the stop callback (any thread).
struct TransferBox
{
    std::mutex mutex;
    bool cancelled = false;
    QNetworkReply *reply = nullptr;
};

/// Marks the transfer cancelled and aborts its reply; runs on whichever thread asks to stop.
struct StopHandler
{
    std::shared_ptr<TransferBox> box;

    void operator()() const
    {
        const std::lock_guard lock(box->mutex);
        box->cancelled = true;
        // The reply lives on the transfer's thread; a queued call to a reply deleted meanwhile is dropped.
        if (QNetworkReply *reply = box->reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
};

/// What has arrived of the body; the reply's thread only.
struct ReceivedBody
{
    QByteArray bytes;
    bool tooLarge = false;
};

/// Moves what the reply holds into the body, or aborts the transfer once the body would pass the limit, so that no
/// more than the limit is ever held.
struct BodyReader
{
    std::shared_ptr<ReceivedBody> received;
    QNetworkReply *reply;

    void refuse() const
    {
        received->tooLarge = true;
        received->bytes.clear();
        reply->abort();
    }

    void announced() const
    {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!received->tooLarge && length.isValid() && length.toLongLong() > modelReplyBodyLimit)
            refuse();
    }

    void operator()() const
    {
        if (received->tooLarge)
            return;
        if (received->bytes.size() + reply->bytesAvailable() > modelReplyBodyLimit)
            return refuse();
        received->bytes += reply->readAll();
    }
};

struct ReplyLaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace cancellable_post_detail

using namespace cancellable_post_detail;

QString modelReplyTooLargeText()
{
    return QStringLiteral("the reply is larger than %1 MiB").arg(modelReplyBodyLimit >> 20);
}

bool replyFailedInTransport(const QNetworkReply &reply)
{
    // Qt numbers the network layer's errors from 1 to 99; statuses outside 2xx come as errors above that.
    const QNetworkReply::NetworkError error = reply.error();
    return error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError;
}

bool replyFailedInTransport(const QNetworkReply &reply, qint64 received)
{
    if (replyFailedInTransport(reply))
        return true;
    // An encoded body is counted before it is decoded; only a body sent as it is can be held to its length.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    return announced.isValid() && received < announced.toLongLong();
}

QString modelRequestTimedOutText()
{
    return QStringLiteral("The request timed out.");
}

QCoro::Task<CancellablePostReply> postCancellable(QNetworkAccessManager *network, QNetworkRequest request,
                                                  QByteArray payload, std::stop_token stop,
                                                  std::function<void()> beforeTransportStart,
                                                  std::function<void()> onCommitted, QDeadlineTimer deadline)
{
    Q_ASSERT(network);
    const auto box = std::make_shared<TransferBox>();
    const std::stop_callback onStop(stop, StopHandler{box});
    if (deadline.hasExpired())
        throw ModelProviderError::network(modelRequestTimedOutText());
    if (beforeTransportStart)
        beforeTransportStart();
    std::unique_ptr<QNetworkReply, ReplyLaterDeleter> reply;
    {
        const std::lock_guard lock(box->mutex);
        if (box->cancelled)
            throw ModelRequestCancelled();
        reply.reset(network->post(request, payload));
        box->reply = reply.get();
    }
    const BodyReader reader{std::make_shared<ReceivedBody>(), reply.get()};
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [reader] { reader.announced(); });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), reader);
    // The transfer's own time-out only notices silence: a reply that trickles in, or never ends, is cut off here.
    const auto deadlinePassed = std::make_shared<bool>(false);
    if (!deadline.isForever()) {
        auto *timer = new QTimer(reply.get());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(timer, &QTimer::timeout, reply.get(), [deadlinePassed, target = reply.get()] {
            *deadlinePassed = true;
            target->abort();
        });
        timer->start(std::chrono::milliseconds(deadline.remainingTime()));
    }
    if (onCommitted)
        onCommitted();
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    bool cancelled = false;
    {
        const std::lock_guard lock(box->mutex);
        box->reply = nullptr;
        cancelled = box->cancelled;
    }
    if (cancelled)
        throw ModelRequestCancelled();
    reader();
    if (reader.received->tooLarge)
        throw ModelProviderError::invalidResponse(modelReplyTooLargeText());
    // An abort nobody asked for is a time-out, this one's or the transfer's, even after the reply's head came in.
    if (*deadlinePassed || reply->error() == QNetworkReply::OperationCanceledError)
        throw ModelProviderError::network(modelRequestTimedOutText());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A head that came in does not make a reply: one whose connection failed before its body was whole is not read.
    if (!status.isValid() || replyFailedInTransport(*reply, reader.received->bytes.size()))
        throw ModelProviderError::network(reply->errorString());
    CancellablePostReply result;
    result.status = status.toInt();
    result.body = std::move(reader.received->bytes);
    result.headers = reply->rawHeaderPairs();
    co_return result;
}

} // namespace zelvo
