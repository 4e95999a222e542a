#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace zelvo {

/// Runs work on the application's main (GUI) thread from a coroutine on any thread, and lets the caller
/// await it. The status, quota and consent centres live on the main thread; the relay clients run wherever their
/// caller runs, so every call into a centre goes through here.
///
/// On the main thread itself the work runs at once, without a turn of the event loop. Elsewhere it is queued to the
/// application object and the caller resumes on its own thread (its event loop must run). Should the work never run
/// (the application is going away), or the application quits meanwhile (`NamedPools::quitToken`: its main thread then
/// waits for the pools), the caller resumes with the fallback.
class MainThreadHop final
{
public:
    /// Runs `work` on the main thread; returns once it has run (or has been dropped, or the application quits).
    static QCoro::Task<void> run(std::function<void()> work);
    /// Runs the coroutine that `work` starts on the main thread and answers its result; `fallback` when it was
    /// dropped or threw (what it threw is logged), or the application quits first.
    static QCoro::Task<bool> ask(std::function<QCoro::Task<bool>()> work, bool fallback);
    /// Queues `work` to the main thread without waiting (runs it at once on the main thread).
    static void post(std::function<void()> work);

    static bool onMainThread();
};

} // namespace zelvo
