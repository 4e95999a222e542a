#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zelvo {

/// What an understanding batch asks of its owner between files. The batch may call them from any thread: each one
/// that reads or writes the owner's state moves to the GUI thread itself (`runOnGuiThread`) and tolerates an owner
/// that is gone.
struct UnderstandingBatchCallbacks
{
    /// Asked before each file; false stops the batch (no result for the rest). None: always continue.
    std::function<QCoro::Task<bool>()> shouldContinue;
    /// The model service failed for the whole batch (refusal, quota, unavailable, rate limit); the batch stops
    /// after it. Not called for a cancelled batch.
    std::function<QCoro::Task<void>(ModelProviderError)> onBatchLevelStop;
    /// A file's analysis was written.
    std::function<QCoro::Task<void>()> onUnderstood;
};

/// Runs `body` on the GUI thread and hands its result back: at once when called there, else by a queued call whose
/// end is awaited. The body must not throw. When the queued call is dropped (the application is ending), a
/// default value comes back.
template<typename T>
QCoro::Task<T> runOnGuiThread(std::function<T()> body)
{
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT(application);
    if (QThread::currentThread() == application->thread())
        co_return body();
    // The queued call alone holds the promise: a call dropped unrun (the application is ending) finishes it too.
    auto done = std::make_shared<QPromise<void>>();
    auto result = std::make_shared<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>>();
    QFuture<void> finished = done->future();
    done->start();
    QMetaObject::invokeMethod(
        application,
        [done = std::move(done), result, body = std::move(body)] {
            if constexpr (std::is_void_v<T>)
                body();
            else
                *result = body();
            done->finish();
        },
        Qt::QueuedConnection);
    co_await finished;
    if constexpr (!std::is_void_v<T>)
        co_return result->value_or(T{});
}

} // namespace zelvo
