#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zelvo {

/// Runs work on the application's main (GUI) thread from a coroutine on any thread, and lets the caller
/// await it. The status, quota and consent centres live on the main thread; the relay clients and the understanding
/// batches run wherever their caller runs, so every call of theirs into main-thread state goes through here.
///
/// On the main thread itself the work runs at once, without a turn of the event loop. Elsewhere it is queued to the
/// application object and the caller resumes on its own thread (its event loop must run). Should the work never run
/// (the application is going away), or the application quits meanwhile (`NamedPools::quitToken`: its main thread then
/// waits for the pools and runs no queued work), the caller resumes without its answer; work let go that way before
/// it started never runs.
class MainThreadHop final
{
public:
    /// Runs `work` on the main thread; returns once it has run (or has been dropped, or the application quits).
    static QCoro::Task<void> run(std::function<void()> work);
    /// Runs `work` on the main thread and answers what it returned; `T{}` when it did not run to its end there
    /// (dropped, threw, or the application quits first).
    template<typename T>
    static QCoro::Task<T> get(std::function<T()> work);
    /// Runs the coroutine that `work` starts on the main thread and answers its result; `fallback` when it was
    /// dropped or threw (what it threw is logged), or the application quits first.
    static QCoro::Task<bool> ask(std::function<QCoro::Task<bool>()> work, bool fallback);
    /// Queues `work` to the main thread without waiting (runs it at once on the main thread). What it throws is
    /// logged.
    static void post(std::function<void()> work);

    static bool onMainThread();

private:
    /// The one hop the calls above make: runs the coroutine that `work` starts on the main thread and answers whether
    /// it ended there before the caller was let go. What the coroutine wrote for the caller may be read only then.
    static QCoro::Task<bool> hop(std::function<QCoro::Task<void>()> work);
};

template<typename T>
QCoro::Task<T> MainThreadHop::get(std::function<T()> work)
{
    static_assert(!std::is_void_v<T>, "run() takes work without an answer");
    if (onMainThread())
        co_return work();
    // Written on the main thread before the hop ends; read only when the hop says it ended.
    auto answer = std::make_shared<std::optional<T>>();
    QCoro::Task<bool> hopping = hop([answer, work = std::move(work)]() -> QCoro::Task<void> {
        *answer = work();
        co_return;
    });
    const bool ended = co_await hopping;
    co_return ended && *answer ? std::move(**answer) : T{};
}

} // namespace zelvo
