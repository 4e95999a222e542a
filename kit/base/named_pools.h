#pragma once

#include <QList>
#include <QString>
#include <QThread>

#include <stop_token>

class QThreadPool;

namespace zelvo {

/// The process's thread pools. Background work never runs on Qt's global pool (nor on the default pool of
/// `QtConcurrent::run`): each kind of work runs on a pool named for it, with a thread priority of its own. The pools
/// live until the process ends, and `drainForQuit` waits for all of them: the application calls it when it quits,
/// because a task still running while the process tears down its globals would read freed memory or leave a write
/// half-done. It asks them to stop first and waits a bounded time: an application must always end.
class NamedPools final
{
public:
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
