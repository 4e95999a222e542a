/*
 * Checks that a body handed to the hop runs on the GUI thread and that its value returns to the
 * caller, first from the GUI thread itself and then from a worker with its own event loop.
 */
#include "kit/ai_providers/client/main_thread_hop.h"

#include "tests/support/task_wait.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace zelvo::test {
namespace {

TEST(MainThreadHopGetTest, RunsAtOnceOnTheGuiThread)
{
    QThread *ranOn = nullptr;
    QCoro::Task<int> task = MainThreadHop::get<int>([&] {
        ranOn = QThread::currentThread();
        return 7;
    });
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(QCoro::waitFor(std::move(task)), 7);
}

// A batch running in a thread of its own hands the body to the GUI thread and gets its answer back.
TEST(MainThreadHopGetTest, HopsFromAWorkerThreadAndBack)
{
    std::atomic<QThread *> ranOn = nullptr;
    std::atomic<int> answer = 0;
    std::atomic<bool> finished = false;
    QThread *worker = QThread::create([&] {
        QEventLoop loop;
        auto run = [&]() -> QCoro::Task<void> {
            QCoro::Task<int> hop = MainThreadHop::get<int>([&] {
                ranOn = QThread::currentThread();
                return 42;
            });
            answer = co_await hop;
            loop.quit();
        };
        QCoro::Task<void> task = run();
        // If the answer came without suspending, quit() has already run, and a loop entered after
        // that would never end.
        if (answer == 0)
            loop.exec();
        finished = true;
    });
    worker->start();
    // This thread has to keep handling events, because the worker's body runs here; a plain wait()
    // would leave both threads waiting for each other.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker->wait();
    delete worker;
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(answer.load(), 42);
}

} // namespace
} // namespace zelvo::test
