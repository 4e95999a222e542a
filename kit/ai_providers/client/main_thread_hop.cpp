#include "kit/ai_providers/client/main_thread_hop.h"

#include "kit/base/log.h"
#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <memory>
#include <stop_token>

namespace zelvo {

namespace main_thread_hop_detail {

/// One piece of work on its way to (and on) the main thread, and its caller's wait. Whichever comes first ends the
/// wait: the work's end, the quit, or the work dropped unrun. `taken` makes sure only the first does, so that the
/// caller reads what the work wrote only when the work ended it, and work let go before it started never runs.
struct HopCall
{
    QPromise<void> done;
    std::atomic<bool> taken = false;
    /// Set by the work's end when it ended the wait, before `done` finishes.
    bool ended = false;

    /// Ends the wait unless something ended it already; `byTheWork` for the work's own end.
    void end(bool byTheWork)
    {
        if (taken.exchange(true))
            return;
        ended = byTheWork;
        done.finish();
    }
};

/// Ends the wait unanswered: on the quit, or when the last holder of the work lets it go without its end.
struct HopRelease
{
    std::shared_ptr<HopCall> call;
    void operator()() const { call->end(false); }
};

/// Held by the queued work and by the coroutine it starts: the one that goes last ends the wait unanswered unless
/// the work's end did, so that the caller never waits for ever.
class HopReleaseWhenDropped
{
public:
    explicit HopReleaseWhenDropped(std::shared_ptr<HopCall> call) : m_release{std::move(call)} {}
    HopReleaseWhenDropped(const HopReleaseWhenDropped &) = delete;
    HopReleaseWhenDropped &operator=(const HopReleaseWhenDropped &) = delete;
    ~HopReleaseWhenDropped() { m_release(); }

private:
    HopRelease m_release;
};

void logHopFailure(const char *what)
{
    qCWarning(lcModelProvider) << "work on the main thread failed:" << what;
}

/// Awaits the work's coroutine on the main thread and ends the caller's wait with it; a coroutine that throws ends
/// it unanswered.
QCoro::Task<> endOnMainThread(std::shared_ptr<HopCall> call, std::shared_ptr<HopReleaseWhenDropped> held,
                              std::function<QCoro::Task<void>()> work)
{
    try {
        QCoro::Task<void> running = work();
        co_await running;
        call->end(true);
    } catch (const std::exception &error) {
        logHopFailure(error.what());
    } catch (...) {
        logHopFailure("unknown exception");
    }
    held.reset();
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

QCoro::Task<bool> MainThreadHop::hop(std::function<QCoro::Task<void>()> work)
{
    Q_ASSERT(work);
    if (!QCoreApplication::instance())
        co_return false;
    const std::stop_token quitting = NamedPools::quitToken();
    if (quitting.stop_requested())
        co_return false;
    auto call = std::make_shared<HopCall>();
    call->done.start();
    QFuture<void> finished = call->done.future();
    const std::stop_callback onQuit(quitting, HopRelease{call});
    post([call, held = std::make_shared<HopReleaseWhenDropped>(call), work = std::move(work)]() mutable {
        // Let go by the quit before it could start: the caller has moved on.
        if (call->taken.load())
            return;
        // Started and let go: the coroutine ends on its own once the work has.
        QCoro::Task<> running = endOnMainThread(call, std::move(held), std::move(work));
    });
    if (!finished.isFinished())
        co_await finished;
    co_return call->ended;
}

QCoro::Task<void> MainThreadHop::run(std::function<void()> work)
{
    Q_ASSERT(work);
    if (onMainThread() || !QCoreApplication::instance()) {
        post(std::move(work));
        co_return;
    }
    QCoro::Task<bool> hopping = hop([work = std::move(work)]() -> QCoro::Task<void> {
        work();
        co_return;
    });
    co_await hopping;
}

QCoro::Task<bool> MainThreadHop::ask(std::function<QCoro::Task<bool>()> work, bool fallback)
{
    Q_ASSERT(work);
    // Written on the main thread before the hop ends; read only when the hop says it ended.
    auto answer = std::make_shared<bool>(fallback);
    QCoro::Task<bool> hopping = hop([answer, work = std::move(work)]() -> QCoro::Task<void> {
        QCoro::Task<bool> asked = work();
        *answer = co_await asked;
    });
    const bool ended = co_await hopping;
    co_return ended ? *answer : fallback;
}

} // namespace zelvo
