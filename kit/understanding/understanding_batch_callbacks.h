#pragma once

#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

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
/// end is awaited. The body must not throw. When the application is quitting (`NamedPools::quitToken`), the GUI
/// thread waits for the pools rather than running queued calls: a default value comes back at once, and so it does
/// for a call dropped unrun.
template<typename T>
QCoro::Task<T> runOnGuiThread(std::function<T()> body)
{
    QCoreApplication *application = QCoreApplication::instance();
    // No application any more: a task that outlived the wait at quit, whose GUI thread is gone.
    if (!application) {
        if constexpr (std::is_void_v<T>)
            co_return;
        else
            co_return T{};
    }
    if (QThread::currentThread() == application->thread())
        co_return body();
    using Result = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
    struct Call
    {
        QPromise<void> done;
        /// Taken by whichever comes first, the queued call or the quit; the other then leaves the call alone.
        std::atomic<bool> taken = false;
        Result result{};
    };
    const std::stop_token quitting = NamedPools::quitToken();
    if (quitting.stop_requested()) {
        if constexpr (std::is_void_v<T>)
            co_return;
        else
            co_return T{};
    }
    /// Finishes the call unanswered unless it was taken: when the quit comes first, or the queued call is dropped
    /// unrun (the application is ending).
    struct Release
    {
        std::shared_ptr<Call> call;
        void operator()() const
        {
            if (!call->taken.exchange(true))
                call->done.finish();
        }
    };
    struct ReleaseWhenDropped
    {
        explicit ReleaseWhenDropped(Release onDrop) : release(std::move(onDrop)) {}
        ReleaseWhenDropped(const ReleaseWhenDropped &) = delete;
        ReleaseWhenDropped &operator=(const ReleaseWhenDropped &) = delete;
        ~ReleaseWhenDropped() { release(); }
        Release release;
    };
    auto call = std::make_shared<Call>();
    QFuture<void> finished = call->done.future();
    call->done.start();
    QMetaObject::invokeMethod(
        application,
        [call, dropped = std::make_shared<ReleaseWhenDropped>(Release{call}), body = std::move(body)] {
            if (call->taken.exchange(true))
                return;
            if constexpr (std::is_void_v<T>)
                body();
            else
                call->result = body();
            call->done.finish();
        },
        Qt::QueuedConnection);
    {
        const std::stop_callback onQuit(quitting, Release{call});
        co_await finished;
    }
    if constexpr (!std::is_void_v<T>)
        co_return call->result.value_or(T{});
}

} // namespace zelvo
