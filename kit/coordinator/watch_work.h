#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

namespace zelvo {

/// The pools of the watching and ingest flows: scans and reconciliations at low priority, ingest reading and
/// placing at normal priority.
QThreadPool &watchUtilityPool();
QThreadPool &ingestPool();
/// One thread: watcher starts and stops run in the order they were asked for.
QThreadPool &watcherActorPool();

/// Runs `work` on `pool` and hands its value to `done` on the thread of `context` (the GUI thread), unless `context`
/// is gone by then. `work` must not touch `context`.
template<typename Work, typename Done>
void runOffGuiThread(QObject *context, QThreadPool &pool, Work &&work, Done &&done)
{
    using Value = decltype(work());
    auto *watcher = new QFutureWatcher<Value>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Value>)
                             done();
                         else
                             done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(&pool, std::forward<Work>(work)));
}

} // namespace zelvo
