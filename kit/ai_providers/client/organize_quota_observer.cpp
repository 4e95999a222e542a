/*
 * Passes model calls through to a wrapped provider and watches for three errors that say the
 * built-in quota cannot serve the request. When one ends a call that was not stopped, the owner's
 * callback runs on the application thread, and only after it returns does the caller receive the
 * error. Replies and other exceptions pass straight through.
 */
#include "kit/ai_providers/client/organize_quota_observer.h"

#include <QCoreApplication>
#include <QThread>

namespace zelvo {

std::optional<BuiltinQuotaRecoveryReason> builtinQuotaRecoveryReason(const ModelProviderError &error)
{
    // An empty result means the owner is not told. Rate limiting, for example, lands in the
    // default branch and only reaches the caller as an error.
    switch (error.errorCase()) {
    case ModelProviderError::Case::BuiltinQuotaExhausted:
        return BuiltinQuotaRecoveryReason::Exhausted;
    case ModelProviderError::Case::BuiltinTopupRequired:
        return BuiltinQuotaRecoveryReason::TopupRequired;
    case ModelProviderError::Case::BuiltinPaused:
        return BuiltinQuotaRecoveryReason::Maintenance;
    default:
        return std::nullopt;
    }
}

namespace quota_observer_detail {

/// Calls the callback on the GUI thread and returns once it has run.
void reportOnGuiThread(const OrganizeQuotaObserver::QuotaCallback &callback, BuiltinQuotaRecoveryReason reason)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    // A blocking queued call to the current thread would deadlock, so a caller already on the
    // application thread runs the callback directly.
    if (QThread::currentThread() == app->thread()) {
        callback(reason);
        return;
    }
    // The callback can be captured by reference because this thread stays blocked until the lambda
    // has run.
    QMetaObject::invokeMethod(app, [&callback, reason] { callback(reason); }, Qt::BlockingQueuedConnection);
}

} // namespace quota_observer_detail

OrganizeQuotaObserver::OrganizeQuotaObserver(std::shared_ptr<ModelProvider> inner, QuotaCallback onQuotaFailure)
    : m_inner(std::move(inner)), m_onQuotaFailure(std::move(onQuotaFailure))
{
    Q_ASSERT(m_inner);
}

bool OrganizeQuotaObserver::isAvailable() const
{
    return m_inner->isAvailable();
}

QCoro::Task<QString> OrganizeQuotaObserver::complete(ModelRequest request, CommitCallback onRequestCommitted,
                                                     std::stop_token stop)
{
    // The frame keeps its own copies, so nothing after the suspension reads the members.
    const std::shared_ptr<ModelProvider> inner = m_inner;
    const QuotaCallback callback = m_onQuotaFailure;
    std::optional<ModelProviderError> failure;
    try {
        co_return co_await inner->complete(std::move(request), std::move(onRequestCommitted), stop);
    } catch (const ModelProviderError &error) {
        // Other exception types leave the coroutine from the try block, so the code below the
        // handler always finds an error stored here.
        failure = error;
    }
    // Reported outside the handler: a coroutine cannot suspend inside one, and the callback may take a while.
    if (!stop.stop_requested() && callback) {
        if (const std::optional<BuiltinQuotaRecoveryReason> reason = builtinQuotaRecoveryReason(*failure))
            quota_observer_detail::reportOnGuiThread(callback, *reason);
    }
    throw *failure;
}

} // namespace zelvo
