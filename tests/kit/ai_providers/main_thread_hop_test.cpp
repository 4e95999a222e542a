#include "kit/ai_providers/client/main_thread_hop.h"

#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
} // namespace zelvo
