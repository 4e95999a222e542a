#include "kit/coordinator/core/runner_end.h"

#include "kit/apply/apply_runner.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace zelvo {

QCoro::Task<bool> runnerFinished(ApplyRunner &runner)
{
    // A runner destroyed first drops the promise, which cancels the future: `ended` stays false.
    auto ended = std::make_shared<bool>(false);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QObject::connect(
        &runner, &ApplyRunner::finished, &runner,
        [ended, promise] {
            *ended = true;
            promise->finish();
        },
        Qt::SingleShotConnection);
    co_await future;
    co_return *ended;
}

} // namespace zelvo
