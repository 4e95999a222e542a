#pragma once

#include "kit/coordinator/core/later_turn.h"
#include "kit/base/pooled_run.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace zelvo {

namespace off_gui_thread_detail {

/// Logs what the work of `runOffGuiThread` threw; the value is then not handed on.
void logEscapedWork(std::exception_ptr error);

// A coroutine with its arguments by value: nothing it reads after its suspension lives outside its frame.
template<typename Value, typename Done>
QCoro::Task<void> handBackOnGuiThread(QPointer<QObject> context, QFuture<Value> running, Done done)
{
    // From a later turn of the event loop, also when the work is done already: `done` never runs inside the call
    // that started the work. Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    LaterTurn settled{QFuture<void>(running)};
    try {
        co_await settled;
    } catch (...) {
        logEscapedWork(std::current_exception());
        co_return;
    }
    if (!context)
        co_return;
    if constexpr (std::is_void_v<Value>)
        done();
    else
        done(running.takeResult());
}

} // namespace off_gui_thread_detail

/// Runs `work` on `pool` and hands its value to `done` on the thread of `context` (the GUI thread), from a later turn
/// of its event loop, unless `context` is gone by then. Values of work started one after another on a one-thread pool
/// reach their `done` in that order. `work` must not touch `context`.
template<typename Work, typename Done>
void runOffGuiThread(QObject *context, QThreadPool &pool, Work &&work, Done &&done)
{
    Q_ASSERT(context && QThread::currentThread() == context->thread());
    using Value = decltype(work());
    QFuture<Value> running = runPooled(pool, std::forward<Work>(work));
    QCoro::Task<void> handing = off_gui_thread_detail::handBackOnGuiThread<Value>(
        QPointer<QObject>(context), std::move(running), std::decay_t<Done>(std::forward<Done>(done)));
    QCoro::connect(std::move(handing), context, [] {});
}

} // namespace zelvo
