#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <type_traits>
#include <utility>

namespace zelvo {

/// Awaits a future and goes on from the event loop of the awaiting thread, also when the future has finished
/// already. Awaiting a finished `QFuture` with QCoro goes on at once, inside the call that started the coroutine,
/// before that call stored what the rest of the coroutine relies on; this awaiter never does.
class LaterTurn final
{
public:
    explicit LaterTurn(QFuture<void> future)
        : m_future(std::move(future))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // A watcher reports even a finished future through a posted event.
        auto *watcher = new QFutureWatcher<void>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    void await_resume() { m_future.waitForFinished(); } // rethrows what the work threw

private:
    QFuture<void> m_future;
};

/// The value of `future`, awaited with `LaterTurn`. The future must not be cancelled (its value is read).
template<typename T>
QCoro::Task<T> settledOnLaterTurn(QFuture<T> future)
{
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    LaterTurn settled{QFuture<void>(future)};
    co_await settled;
    if constexpr (!std::is_void_v<T>)
        co_return future.result();
}

} // namespace zelvo
