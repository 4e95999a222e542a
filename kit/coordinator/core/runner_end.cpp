#include "kit/coordinator/core/runner_end.h"

#include "kit/apply/apply_runner.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace zelvo {

namespace {

/// A future that finishes when `runner` reports its end (setting `ended`), and is cancelled when the runner is
/// destroyed first: the connection is the promise's only holder, so it goes with the runner.
QFuture<void> runnerEndFuture(ApplyRunner &runner, const std::shared_ptr<bool> &ended)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QObject::connect(
        &runner, &ApplyRunner::finished, &runner,
        [ended, promise = std::move(promise)] {
            *ended = true;
            promise->finish();
        },
        Qt::SingleShotConnection);
    return future;
}

} // namespace

QCoro::Task<bool> runnerFinished(ApplyRunner &runner)
{
    // Only the future is kept across the wait: a promise held here would outlive the runner and never end it.
    auto ended = std::make_shared<bool>(false);
    const QFuture<void> future = runnerEndFuture(runner, ended);
    co_await future;
    co_return *ended;
}

} // namespace zelvo
