#include "kit/ai_providers/client/main_thread_hop.h"

#include "kit/base/log.h"
#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>

#include <atomic>

#include <memory>
#include <stop_token>

namespace zelvo {

namespace main_thread_hop_detail {

/// The answer that crosses from the main thread back to the caller; published by finishing the promise.
struct HopAnswer
{
    std::atomic<bool> value{false};
};

/// Held only by the work on its way to (and on) the main thread: when that work is dropped unrun, the promise goes
/// with it and its destructor finishes the future, so the caller never waits for ever.
struct HopSignal
{
    QPromise<void> promise;
};

/// Finishes the caller's wait when the application quits: the main thread then waits for the pools and runs no
/// queued work. Holds the signal weakly, so that work dropped unrun still finishes it by going away.
class HopReleaseOnQuit
{
public:
    HopReleaseOnQuit(const std::stop_token &quitting, const std::shared_ptr<HopSignal> &signal)
        : m_callback(quitting, [weak = std::weak_ptr<HopSignal>(signal)] {
              if (const std::shared_ptr<HopSignal> held = weak.lock())
                  held->promise.finish();
          })
    {
    }

private:
    std::stop_callback<std::function<void()>> m_callback;
};

void logHopFailure(const char *what)
{
    qCWarning(lcModelProvider) << "work on the main thread failed:" << what;
}

/// Awaits the work's coroutine on the main thread and publishes its answer.
QCoro::Task<> answerOnMainThread(std::shared_ptr<HopAnswer> shared, std::shared_ptr<HopSignal> done,
                                 std::function<QCoro::Task<bool>()> start)
{
    try {
        QCoro::Task<bool> asked = start();
        shared->value = co_await asked;
    } catch (const std::exception &error) {
        logHopFailure(error.what());
    } catch (...) {
        logHopFailure("unknown exception");
    }
    done->promise.finish();
}

} // namespace main_thread_hop_detail

using namespace main_thread_hop_detail;

bool MainThreadHop::onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void MainThreadHop::post(std::function<void()> work)
{
    Q_ASSERT(work);
    const auto guarded = [work = std::move(work)] {
        try {
            work();
        } catch (const std::exception &error) {
            logHopFailure(error.what());
        } catch (...) {
            logHopFailure("unknown exception");
        }
    };
    if (onMainThread()) {
        guarded();
        return;
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, guarded, Qt::QueuedConnection);
}

QCoro::Task<void> MainThreadHop::run(std::function<void()> work)
{
    Q_ASSERT(work);
    if (onMainThread() || !QCoreApplication::instance()) {
        post(std::move(work));
        co_return;
    }
    const std::stop_token quitting = NamedPools::quitToken();
    if (quitting.stop_requested())
        co_return;
    auto signal = std::make_shared<HopSignal>();
    signal->promise.start();
    QFuture<void> finished = signal->promise.future();
    const HopReleaseOnQuit releasing(quitting, signal);
    post([signal = std::move(signal), work = std::move(work)] {
        const auto finish = qScopeGuard([&] { signal->promise.finish(); });
        work();
    });
    co_await finished;
}

QCoro::Task<bool> MainThreadHop::ask(std::function<QCoro::Task<bool>()> work, bool fallback)
{
    Q_ASSERT(work);
    if (!QCoreApplication::instance())
        co_return fallback;
    const std::stop_token quitting = NamedPools::quitToken();
    if (quitting.stop_requested())
        co_return fallback;
    const auto answer = std::make_shared<HopAnswer>();
    answer->value = fallback;
    auto signal = std::make_shared<HopSignal>();
    signal->promise.start();
    QFuture<void> finished = signal->promise.future();
    const HopReleaseOnQuit releasing(quitting, signal);
    post([answer, signal = std::move(signal), work = std::move(work)]() mutable {
        // Started and let go: the coroutine ends on its own once the answer is known.
        QCoro::Task<> running = answerOnMainThread(answer, std::move(signal), std::move(work));
    });
    if (!finished.isFinished())
        co_await finished;
    co_return answer->value.load();
}

} // namespace zelvo
