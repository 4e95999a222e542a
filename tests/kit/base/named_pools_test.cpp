// The process's named pools: waiting for them settles chained work, and the process waits for them on exit.

#include "kit/base/named_pools.h"

#include "tests/kit/base/log_capture.h"
#include "tests/support/child_test_process.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <stop_token>
#include <thread>

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

TEST(NamedPools, DrainingWaitsForWorkThatATaskHandsToAnotherPool)
{
    QThreadPool &first = NamedPools::create(QStringLiteral("test-first"), QThread::LowPriority);
    QThreadPool &second = NamedPools::create(QStringLiteral("test-second"), QThread::InheritPriority, 1);
    std::atomic<int> done{0};
    first.start([&] {
        std::this_thread::sleep_for(50ms);
        second.start([&] {
            std::this_thread::sleep_for(100ms);
            second.start([&] {
                std::this_thread::sleep_for(50ms);
                done = 2;
            });
            done = 1;
        });
    });
    NamedPools::drain();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(first.activeThreadCount(), 0);
    EXPECT_EQ(second.activeThreadCount(), 0);
}

TEST(NamedPools, ADrainWithATimeOutReturnsWhileATaskIsHeldAndReportsIdleOnceItEnds)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-held"), QThread::InheritPriority, 1);
    std::binary_semaphore release{0};
    pool.start([&] { release.acquire(); });
    EXPECT_FALSE(NamedPools::isIdle());
    EXPECT_FALSE(NamedPools::drain(0));
    release.release();
    EXPECT_TRUE(NamedPools::drain());
    EXPECT_TRUE(NamedPools::isIdle());
}

// On the way out the tasks are asked to stop; one that waits on the quit token lets the process end at once.
TEST(NamedPools, DrainingForQuitStopsTheTasksThatWaitOnTheQuitToken)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-quit-aware"), QThread::InheritPriority, 1);
    std::atomic<bool> sawStop{false};
    std::binary_semaphore started{0};
    pool.start([&] {
        const std::stop_token quitting = NamedPools::quitToken();
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        started.release();
        sawStop = woken.wait(lock, quitting, [] { return false; }) || quitting.stop_requested();
    });
    started.acquire();
    // Bounded, so that a drain that does not stop the task fails here instead of hanging the suite.
    EXPECT_TRUE(NamedPools::drainForQuit(30000));
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(NamedPools::quitToken().stop_requested()) << "the tasks started after the drain get a fresh token";
}

// A task that ignores the request cannot hold the process: the wait gives up at its bound and names the pool.
TEST(NamedPools, DrainingForQuitGivesUpAtItsBoundAndLogsTheBusyPool)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-stubborn"), QThread::InheritPriority, 1);
    std::binary_semaphore release{0};
    std::binary_semaphore started{0};
    std::stop_token seen;
    pool.start([&] {
        seen = NamedPools::quitToken();
        started.release();
        release.acquire();
    });
    started.acquire();
    const QLoggingCategory poolsCategory("ai.zelvo.app.pools");
    QStringList lines;
    {
        const LogCapture log(poolsCategory);
        EXPECT_FALSE(NamedPools::drainForQuit(50));
        lines = log.lines();
    }
    EXPECT_TRUE(seen.stop_requested());
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("test-stubborn (1 running)"))) << lines.first().toStdString();
    EXPECT_TRUE(NamedPools::quitToken().stop_requested()) << "a task still running must go on seeing the quit";
    release.release();
    // Once the pools are idle, tasks started after get a fresh token.
    EXPECT_TRUE(NamedPools::drainForQuit(30000));
    EXPECT_FALSE(NamedPools::quitToken().stop_requested());
}

TEST(NamedPools, EachPoolIsListedWithItsNameAndPriority)
{
    NamedPools::utility();
    NamedPools::userInitiated();
    NamedPools::create(QStringLiteral("test-serial"), QThread::HighPriority, 1);
    const QList<NamedPools::Description> pools = NamedPools::pools();
    const auto find = [&](const QString &name) {
        const auto it = std::find_if(pools.cbegin(), pools.cend(),
                                     [&](const NamedPools::Description &pool) { return pool.name == name; });
        return it == pools.cend() ? std::optional<NamedPools::Description>() : std::optional(*it);
    };
    ASSERT_TRUE(find(QStringLiteral("utility")));
    EXPECT_EQ(find(QStringLiteral("utility"))->priority, QThread::LowPriority);
    ASSERT_TRUE(find(QStringLiteral("user-initiated")));
    EXPECT_EQ(find(QStringLiteral("user-initiated"))->priority, QThread::InheritPriority);
    ASSERT_TRUE(find(QStringLiteral("test-serial")));
    EXPECT_EQ(find(QStringLiteral("test-serial"))->maxThreads, 1);
    EXPECT_EQ(NamedPools::utility().threadPriority(), QThread::LowPriority);
    EXPECT_EQ(NamedPools::utility().objectName(), QStringLiteral("utility"));
}

// Run by the next test in a child process (hence disabled): leaves a slow task behind and returns at once.
TEST(NamedPoolsChildProcess, DISABLED_LeavesATaskRunning)
{
    const QString path = qEnvironmentVariable("ZELVO_POOL_EXIT_MARK");
    ASSERT_FALSE(path.isEmpty());
    NamedPools::utility().start([path] {
        std::this_thread::sleep_for(300ms);
        QFile mark(path);
        if (mark.open(QIODevice::WriteOnly))
            mark.write("done");
    });
}

TEST(NamedPoolsProcess, TheProcessEndsOnlyAfterItsBackgroundTasks)
{
    TempDir dir;
    const QString mark = dir.filePath(QStringLiteral("mark"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVO_POOL_EXIT_MARK"), mark);
    QProcess child;
    startTestInChild(child, QStringLiteral("NamedPoolsChildProcess.DISABLED_LeavesATaskRunning"), env);
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData()
                                   << child.readAllStandardError().constData();
    QFile written(mark);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the task was cut off by the exit";
    EXPECT_EQ(written.readAll(), QByteArray("done"));
}

} // namespace
} // namespace zelvo::test
