#pragma once

namespace zelvo {

class SessionWatcher;

/// Stops every `SessionWatcher` still running in the process when it is destroyed, and waits for their threads; from
/// then on a watcher's `start()` starts nothing. Each program that watches folders holds one in `main`, made after
/// its application object, so that it goes before `main` returns: a watcher whose owner let it go without stopping it
/// (work that would have stopped it still queued as the program ends) would otherwise handle events while the
/// process destroys its statics, and read freed memory.
class SessionWatcherShutdown final
{
public:
    /// Watchers may start again (a program holds one object for its whole run).
    SessionWatcherShutdown();
    /// Does what `stopAll()` does.
    ~SessionWatcherShutdown();
    SessionWatcherShutdown(const SessionWatcherShutdown &) = delete;
    SessionWatcherShutdown &operator=(const SessionWatcherShutdown &) = delete;

    /// Stops the running watchers and joins their threads; later starts start nothing. Never call it from a watcher's
    /// change handler or provider.
    static void stopAll();
    /// How many watchers are running now.
    static int runningCount();

private:
    friend class SessionWatcher;

    /// Records a watcher that starts; false once the watchers were stopped for good.
    static bool admit(SessionWatcher *watcher);
    /// Forgets a watcher that stopped. Waits while `stopAll` is stopping watchers, so that none it holds goes away.
    static void withdraw(SessionWatcher *watcher);
};

} // namespace zelvo
