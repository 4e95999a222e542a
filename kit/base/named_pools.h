#pragma once

#include <QList>
#include <QString>
#include <QThread>

#include <functional>
#include <stop_token>

class QThreadPool;

namespace zelvo {

/// The process's thread pools. Background work never runs on Qt's global pool (nor on the default pool of
/// `QtConcurrent::run`): each kind of work runs on a pool named for it, with a thread priority of its own. The pools
/// live until the process ends, and `drainForQuit` waits for all of them: the application calls it when it quits,
/// because a task still running while the process tears down its globals would read freed memory or leave a write
/// half-done. It asks them to stop first and waits a bounded time: an application must always end.
///
/// Every task reaches a pool through `NamedPools::start`, `NamedPools::tryStart` or `runPooled`
/// (kit/base/pooled_run.h), never through the pool's own `start` or `QtConcurrent::run` (tools/check_named_pools.py
/// holds to it): those put the thread that runs the task at its pool's level first (see `ThreadLevel`).
class NamedPools final
{
public:
    /// How far a thread yields to the others, as the scheduler sees it. Qt's thread priorities change nothing on
    /// Linux: it sets them under the default policy, whose only priority is 0 (only `IdlePriority` becomes
    /// SCHED_IDLE). The stand-in is the thread's nice value, which weighs its share of a busy core.
    struct ThreadLevel
    {
        int nice = 0;
        /// SCHED_IDLE: runs only on a core that nothing else wants.
        bool idle = false;
        bool operator==(const ThreadLevel &) const = default;
    };

    /// The level a pool's threads run at for its Qt priority: Inherit, Normal and above → nice 0, the GUI thread's
    /// own (raising a thread above the GUI thread would need privileges, and would invert the order anyway); Low → 10
    /// (about a tenth of the GUI thread's share of a contended core); Lowest → 15; Idle → SCHED_IDLE. Low and
    /// Lowest stay under the normal policy on purpose: a nice thread still gets a share while the GUI thread is busy,
    /// so a lock or a database write it holds, which a task at the GUI's level may wait for, is let go soon;
    /// SCHED_IDLE may starve for as long as anything else runs, hence only for work that is truly idle.
    static ThreadLevel levelFor(QThread::Priority priority);
    /// The calling thread's level as the scheduler has it now.
    static ThreadLevel currentThreadLevel();
    /// Puts the calling thread at `pool`'s level (`levelFor` its `threadPriority`) the first time it runs a task of
    /// the pool; remembered per thread, so later tasks cost one check. An unprivileged thread can raise its nice
    /// value but never lower it again, which holds here: a pool's thread belongs to that pool for its whole life, and
    /// it is only ever brought down to the pool's level. A thread that starts one inherits its creator's level, so a
    /// thread of a pool at the GUI's level is never made by a yielding one (`startAtLevel`), and one that is anyway
    /// (a start past the wrappers) is brought back up where the process may (a warning once where it may not). The
    /// levels count from the GUI thread's own nice value. Does nothing on a thread that is not the pool's (a thread that
    /// waits for a task's future may run the task itself: the GUI thread must never lower itself).
    static void enterLevel(QThreadPool &pool);
    /// Runs `starting`, which hands a task to `pool`, on a thread no lower than the pool's level: at once, or, where the
    /// calling thread yields more than the pool's threads do, on a thread at the GUI's level that the caller waits
    /// for. A pool's new thread takes the level of the thread that made it, and an unprivileged process can never
    /// bring a lowered thread back up; `start`, `tryStart` and `runPooled` go through it.
    static void startAtLevel(QThreadPool &pool, const std::function<void()> &starting);
    /// `pool.start(task, priority)` with the task entering the pool's level first.
    static void start(QThreadPool &pool, std::function<void()> task, int priority = 0);
    /// `pool.tryStart(task)` with the task entering the pool's level first.
    static bool tryStart(QThreadPool &pool, std::function<void()> task);

    struct Description
    {
        QString name;
        QThread::Priority priority = QThread::InheritPriority;
        /// The most threads the pool runs at once; 0 for one per core.
        int maxThreads = 0;
    };

    /// Low priority: back-fills, scans and bookkeeping that nobody waits for.
    static QThreadPool &utility();
    /// Normal priority: reads and writes that a person waits for (a space being opened, a panel's content).
    static QThreadPool &userInitiated();

    /// Makes a pool for one kind of work and registers it for `drain`; kept until the process ends. `maxThreads` < 1
    /// gives one thread per core; a pool of one thread runs its tasks in the order they were started. Make each
    /// pool once (a function-local static) and name it after its work.
    static QThreadPool &create(const QString &name, QThread::Priority priority = QThread::InheritPriority,
                               int maxThreads = 0);

    /// Waits until no named pool runs or has queued a task, including tasks that running tasks start meanwhile in
    /// another of them. With a time-out (in milliseconds, -1 for none) it may return first; answers whether every
    /// pool was idle at the end. Called on the way out (the application object's end calls it too); tests call it to
    /// settle. Never call it from a pooled task.
    static bool drain(int timeoutMs = -1);
    /// Stopped when the application quits, before the pools are drained: a task that waits (for a helper process,
    /// the GUI thread, a model's answer) gives up once it is stopped, so that the process can end. Read it when the
    /// wait begins: the tasks started after a drain for quitting has returned get a fresh token.
    static std::stop_token quitToken();
    /// What the process does on its way out: stops `quitToken`, then waits for the pools at most `timeoutMs` (-1 for
    /// none); a pool still busy then is logged and left behind. Answers whether every pool was idle at the end.
    /// Never call it from a pooled task.
    static bool drainForQuit(int timeoutMs);
    /// How long the application object's end waits for the pools before it gives up on them.
    static constexpr int kQuitWaitMs = 10000;
    /// Whether no named pool runs or has queued a task at this moment.
    static bool isIdle();
    /// The pools made so far, in the order they were made.
    static QList<Description> pools();
};

} // namespace zelvo
