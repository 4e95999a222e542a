// The coordinators' background pools: waiting for them settles chained work, and the process waits for them on exit.

#include "kit/coordinator/watch_work.h"

#include "tests/support/child_test_process.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

// The work is a chain of about 50, 100 and 50 ms across two pools, each link queued by the one
// before. `done` reaches 2 only if the drain also waits for tasks queued after it began.
TEST(BackgroundPools, DrainingWaitsForWorkThatATaskHandsToAnotherPool)
{
    QThreadPool &first = createBackgroundPool(QThread::LowPriority);
    QThreadPool &second = createBackgroundPool(QThread::InheritPriority, 1);
    std::atomic<int> done{0};
    // The tasks hold `done` by reference, so they must all have ended before this function
    // returns.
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
    drainBackgroundPools();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(first.activeThreadCount(), 0);
    EXPECT_EQ(second.activeThreadCount(), 0);
}

// Run by the next test in a child process (hence disabled): leaves a slow task behind and returns at once.
TEST(BackgroundPoolsChildProcess, DISABLED_LeavesATaskRunning)
{
    // The parent test passes the path in through the environment.
    const QString path = qEnvironmentVariable("ZELVO_POOL_EXIT_MARK");
    ASSERT_FALSE(path.isEmpty());
    // The path is captured by value because the task outlives this function.
    watchUtilityPool().start([path] {
        std::this_thread::sleep_for(300ms);
        QFile mark(path);
        if (mark.open(QIODevice::WriteOnly))
            mark.write("done");
    });
}

// The child's test returns while its task still sleeps, so the mark can be written only if the
// process waits on exit.
TEST(BackgroundPoolsProcess, TheProcessEndsOnlyAfterItsBackgroundTasks)
{
    TempDir dir;
    const QString mark = dir.filePath(QStringLiteral("mark"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVO_POOL_EXIT_MARK"), mark);
    QProcess child;
    // The name must match the disabled test above exactly.
    startTestInChild(child, QStringLiteral("BackgroundPoolsChildProcess.DISABLED_LeavesATaskRunning"), env);
    ASSERT_TRUE(child.waitForFinished(60000));
    // Checked first, so that a failed child is not mistaken for a task that was cut off.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData()
                                   << child.readAllStandardError().constData();
    QFile written(mark);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the task was cut off by the exit";
    EXPECT_EQ(written.readAll(), QByteArray("done"));
}

} // namespace
} // namespace zelvo::test
