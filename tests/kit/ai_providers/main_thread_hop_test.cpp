#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/base/named_pools.h"

#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <semaphore>
#include <stdexcept>

namespace zelvo {
namespace {

QCoro::Task<bool> hopAnswer(bool value)
{
    co_return value;
}

QCoro::Task<bool> hopThrow()
{
    throw std::runtime_error("asked and failed");
    co_return true;
}

/// Runs the coroutine that `body` starts in a task of `pool`, turning the task's event loop until it ends.
void runInPooledLoop(QThreadPool &pool, std::function<QCoro::Task<>()> body)
{
    pool.start([body = std::move(body)] {
        QEventLoop loop;
        bool done = false;
        const auto run = [&]() -> QCoro::Task<> {
            QCoro::Task<> running = body();
            co_await running;
            done = true;
            loop.quit();
        };
        QCoro::Task<> started = run();
        if (!done)
            loop.exec();
    });
}

TEST(MainThreadHopTest, OnTheMainThreadWorkRunsAtOnceAndFailuresGiveTheFallback)
{
    bool ran = false;
    QCoro::Task<void> running = MainThreadHop::run([&] { ran = true; });
    EXPECT_TRUE(ran) << "no turn of the event loop needed";
    EXPECT_TRUE(test::waitForTask(MainThreadHop::ask([] { return hopAnswer(true); }, false)));
    EXPECT_FALSE(test::waitForTask(MainThreadHop::ask([] { return hopAnswer(false); }, true)));
    EXPECT_TRUE(test::waitForTask(MainThreadHop::ask([] { return hopThrow(); }, true)));
    EXPECT_FALSE(test::waitForTask(MainThreadHop::ask([] { return hopThrow(); }, false)));
}

TEST(MainThreadHopTest, FromAWorkerTheWorkRunsOnTheMainThreadAndTheWorkerResumes)
{
    QThread *const mainThread = QThread::currentThread();
    std::atomic<QThread *> ranOn = nullptr;
    std::atomic<QThread *> askedOn = nullptr;
    std::atomic<QThread *> resumedOn = nullptr;
    std::atomic<int> answer = -1;
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(
        &onWorker,
        [&] {
            const auto hop = [](std::atomic<QThread *> *ran, std::atomic<QThread *> *asked, std::atomic<QThread *> *resumed,
                                std::atomic<int> *out) -> QCoro::Task<> {
                QCoro::Task<void> running = MainThreadHop::run([ran] { *ran = QThread::currentThread(); });
                co_await running;
                QCoro::Task<bool> asking = MainThreadHop::ask(
                    [asked] {
                        *asked = QThread::currentThread();
                        return hopAnswer(true);
                    },
                    false);
                const bool value = co_await asking;
                *resumed = QThread::currentThread();
                *out = value ? 1 : 0;
            };
            QCoro::Task<> started = hop(&ranOn, &askedOn, &resumedOn, &answer);
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() >= 0; }, 5000));
    worker.quit();
    worker.wait();
    EXPECT_EQ(ranOn.load(), mainThread);
    EXPECT_EQ(askedOn.load(), mainThread);
    EXPECT_EQ(resumedOn.load(), &worker);
    EXPECT_EQ(answer.load(), 1);
}

// When the application quits its main thread waits for the pools and runs no queued work: a pooled task that hops
// to it gets the fallback instead of holding the exit for ever.
TEST(MainThreadHopTest, AHopFromAPooledTaskEndsWhenTheApplicationQuits)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-hop-quit"), QThread::InheritPriority, 1);
    std::atomic<int> answer = -1;
    runInPooledLoop(pool, [&answer]() -> QCoro::Task<> {
        QCoro::Task<void> running = MainThreadHop::run([] {});
        co_await running;
        QCoro::Task<bool> asking = MainThreadHop::ask([] { return hopAnswer(true); }, false);
        answer = (co_await asking) ? 1 : 0;
    });
    // Bounded, so that a hop that ignores the quit fails here instead of hanging the suite.
    EXPECT_TRUE(NamedPools::drainForQuit(30000));
    EXPECT_EQ(answer.load(), 0) << "the fallback";
    // What was queued meanwhile may still run; it changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.load(), 0);
}

// Work that the quit let go before it could start never runs, whenever the main thread comes round to it: the caller
// has moved on without it, and an answer asked for comes back empty.
TEST(MainThreadHopTest, WorkLetGoByTheQuitBeforeItStartedNeverRuns)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-hop-let-go"), QThread::InheritPriority, 1);
    std::atomic<int> ran = 0;
    std::atomic<int> answer = -1;
    std::binary_semaphore queued{0};
    runInPooledLoop(pool, [&]() -> QCoro::Task<> {
        QCoro::Task<void> running = MainThreadHop::run([&ran] { ++ran; });
        QCoro::Task<int> getting = MainThreadHop::get<int>([&ran] {
            ++ran;
            return 7;
        });
        queued.release();
        co_await running;
        answer = co_await getting;
    });
    queued.acquire();
    EXPECT_TRUE(NamedPools::drainForQuit(30000));
    EXPECT_EQ(answer.load(), 0) << "no answer: the work never ran";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), 0) << "the queued work ran after its caller had been let go";
}

} // namespace
} // namespace zelvo
