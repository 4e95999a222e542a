// Awaiting a future from a later turn of the event loop: a coroutine started by a call never goes on inside that
// call, however early its work finished, and what the work threw reaches the awaiting coroutine.

#include "kit/coordinator/core/later_turn.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace zelvo::test {
namespace {

struct LaterTurnTrace
{
    std::optional<int> value;
    bool threw = false;
};

QCoro::Task<void> laterTurnAwait(QFuture<int> future, LaterTurnTrace *trace)
{
    try {
        QCoro::Task<int> settled = settledOnLaterTurn(std::move(future));
        trace->value = co_await settled;
    } catch (const std::runtime_error &) {
        trace->threw = true;
    }
}

void laterTurnDeliver()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

TEST(LaterTurnTest, AFinishedFutureIsTakenUpFromTheEventLoopNotInsideTheCall)
{
    QPromise<int> promise;
    promise.start();
    promise.addResult(7);
    promise.finish();
    LaterTurnTrace trace;
    QCoro::Task<void> awaiting = laterTurnAwait(promise.future(), &trace);
    EXPECT_FALSE(trace.value) << "the coroutine went on inside the call that started it";
    laterTurnDeliver();
    EXPECT_EQ(trace.value, 7);
    EXPECT_TRUE(awaiting.isReady());
}

TEST(LaterTurnTest, AFutureFinishedLaterOrWithAnErrorReachesTheAwaitingCoroutine)
{
    QPromise<int> later;
    later.start();
    LaterTurnTrace laterTrace;
    QCoro::Task<void> awaitingLater = laterTurnAwait(later.future(), &laterTrace);
    laterTurnDeliver();
    EXPECT_FALSE(laterTrace.value);
    later.addResult(3);
    later.finish();
    laterTurnDeliver();
    EXPECT_EQ(laterTrace.value, 3);

    QPromise<int> failing;
    failing.start();
    failing.setException(std::make_exception_ptr(std::runtime_error("read failed")));
    failing.finish();
    LaterTurnTrace failingTrace;
    QCoro::Task<void> awaitingFailing = laterTurnAwait(failing.future(), &failingTrace);
    EXPECT_FALSE(failingTrace.threw);
    laterTurnDeliver();
    EXPECT_TRUE(failingTrace.threw);
    EXPECT_FALSE(failingTrace.value);
}

} // namespace
} // namespace zelvo::test
