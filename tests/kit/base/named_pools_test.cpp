// The process's named pools: waiting for them settles chained work, and the process waits for them on exit.

#include "kit/base/named_pools.h"

#include "tests/support/child_test_process.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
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
