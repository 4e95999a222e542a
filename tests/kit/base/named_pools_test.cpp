// The process's named pools: waiting for them settles chained work, and the process waits for them on exit.

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"

#include "tests/kit/base/log_capture.h"
#include "tests/support/child_test_process.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <stop_token>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

using Level = NamedPools::ThreadLevel;

/// What a task saw of the thread it ran on.
struct Seen
{
    Level level;
    pid_t thread = 0;
};

Seen seenHere() { return {NamedPools::currentThreadLevel(), gettid()}; }

/// Whether this process may bring a thread's nice value back down (root, or a nice limit that allows it): asked on a
/// thread of its own, which is left at the level it ends at.
bool mayLowerNice()
{
    bool lowered = false;
    std::thread([&] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(gettid()));
        lowered = errno == 0 && setpriority(PRIO_PROCESS, id_t(gettid()), nice + 1) == 0
            && setpriority(PRIO_PROCESS, id_t(gettid()), nice) == 0;
    }).join();
    return lowered;
}

TEST(NamedPoolsLevels, EachTaskRunsAtItsPoolsLevelWhicheverWayItStarts)
{
    const struct
    {
        QThread::Priority priority;
        Level expected;
    } cases[] = {
        {QThread::InheritPriority, {0, false}}, {QThread::NormalPriority, {0, false}},
        {QThread::HighestPriority, {0, false}}, {QThread::LowPriority, {10, false}},
        {QThread::LowestPriority, {15, false}}, {QThread::IdlePriority, {0, true}},
    };
    const Level gui = NamedPools::currentThreadLevel();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << int(c.priority));
        EXPECT_EQ(NamedPools::levelFor(c.priority), c.expected);
        QThreadPool &pool = NamedPools::create(QStringLiteral("test-level-%1").arg(int(c.priority)), c.priority, 3);
        // Through the future-less start, the try, and a task with a future and arguments.
        Seen started, tried;
        NamedPools::start(pool, [&] { started = seenHere(); });
        pool.waitForDone();
        ASSERT_TRUE(NamedPools::tryStart(pool, [&] { tried = seenHere(); }));
        pool.waitForDone();
        // The futures are read once their task has run: a thread that waits for a future may run its task itself.
        std::counting_semaphore<2> ran{0};
        const QFuture<Seen> returned = runPooled(pool, [&ran](int offset) {
            Seen seen = seenHere();
            seen.level.nice += offset;
            ran.release();
            return seen;
        }, 0);
        // A task that reports through its promise, as a search that may be given up does.
        const QFuture<int> reported = runPooled(pool, [&ran](QPromise<int> &promise, int value) {
            promise.addResult(value + seenHere().level.nice);
            ran.release();
        }, 7);
        ran.acquire();
        ran.acquire();
        pool.waitForDone();
        const Seen returnedSeen = returned.result();
        EXPECT_EQ(reported.result(), 7 + c.expected.nice);
        for (const Seen &seen : {started, tried, returnedSeen}) {
            EXPECT_EQ(seen.level, c.expected);
            EXPECT_NE(seen.thread, gettid());
        }
    }
    // The test's own thread (the GUI thread of an application) ran none of these and kept its level.
    EXPECT_EQ(NamedPools::currentThreadLevel(), gui);
}

TEST(NamedPoolsLevels, AThreadThePoolReusesKeepsItsLevel)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-level-reused"), QThread::LowPriority, 1);
    // Each task is awaited through a semaphore: waiting for the pool to be done would end its threads.
    std::binary_semaphore ran{0};
    std::vector<Seen> seen(5);
    for (Seen &each : seen) {
        NamedPools::start(pool, [&] {
            each = seenHere();
            ran.release();
        });
        ran.acquire();
    }
    // A task started past the wrappers still finds the thread where the first one left it.
    Seen unwrapped;
    pool.start([&] {
        unwrapped = seenHere();
        ran.release();
    });
    ran.acquire();
    pool.waitForDone();
    seen.push_back(unwrapped);
    for (const Seen &each : seen) {
        EXPECT_EQ(each.thread, seen.front().thread) << "the pool made a second thread";
        EXPECT_EQ(each.level, (Level{10, false}));
    }
}

TEST(NamedPoolsLevels, AThreadWaitingForATasksFutureKeepsItsLevelWhenItRunsTheTaskItself)
{
    const Level gui = NamedPools::currentThreadLevel();
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-level-stolen"), QThread::LowestPriority, 1);
    std::binary_semaphore release{0};
    NamedPools::start(pool, [&] { release.acquire(); });
    // Queued behind the held task: waiting for it lets this thread take it from the queue and run it.
    QFuture<Seen> queued = runPooled(pool, [] { return seenHere(); });
    std::thread releasing([&] {
        std::this_thread::sleep_for(50ms);
        release.release();
    });
    const Seen seen = queued.result();
    releasing.join();
    pool.waitForDone();
    if (seen.thread == gettid())
        EXPECT_EQ(seen.level, gui);
    else
        EXPECT_EQ(seen.level, (Level{15, false}));
    EXPECT_EQ(NamedPools::currentThreadLevel(), gui);
}

TEST(NamedPoolsLevels, APoolAtTheGuisLevelWhoseThreadAYieldingTaskMadeIsBroughtBack)
{
    if (!mayLowerNice())
        GTEST_SKIP() << "this process may not bring a thread's nice value back down";
    QThreadPool &yielding = NamedPools::create(QStringLiteral("test-level-yielding"), QThread::LowPriority, 1);
    QThreadPool &gui = NamedPools::create(QStringLiteral("test-level-gui"), QThread::InheritPriority, 1);
    Seen starter, started;
    // The GUI-level pool has no thread yet: the yielding task's start past the wrappers makes it, and it inherits the
    // nice value; its task's entering the level brings it back.
    NamedPools::start(yielding, [&] {
        starter = seenHere();
        gui.start([&] {
            NamedPools::enterLevel(gui);
            started = seenHere();
        });
    });
    NamedPools::drain();
    EXPECT_EQ(starter.level, (Level{10, false}));
    EXPECT_EQ(started.level, (Level{0, false}));
}

TEST(NamedPoolsLevels, AYieldingTaskThatStartsWorkOnAPoolAtTheGuisLevelNeverMakesItsThreadYield)
{
    // An unprivileged process can never bring a lowered thread back up, so the thread must be made at the GUI's
    // level in the first place. The task below starts past the level wrappers on purpose: it sees the level the new
    // thread was made with, whether or not this process could mend it afterwards.
    QThreadPool &yielding = NamedPools::create(QStringLiteral("test-made-yielding"), QThread::LowPriority, 1);
    QThreadPool &gui = NamedPools::create(QStringLiteral("test-made-gui"), QThread::InheritPriority, 1);
    QThreadPool &idle = NamedPools::create(QStringLiteral("test-made-idle"), QThread::IdlePriority, 1);
    QThreadPool &gui2 = NamedPools::create(QStringLiteral("test-made-gui-2"), QThread::InheritPriority, 1);
    Seen starter, made, madeFromIdle;
    NamedPools::start(yielding, [&] {
        starter = seenHere();
        NamedPools::startAtLevel(gui, [&] { gui.start([&] { made = seenHere(); }); });
    });
    NamedPools::drain();
    NamedPools::start(idle, [&] {
        NamedPools::startAtLevel(gui2, [&] { gui2.start([&] { madeFromIdle = seenHere(); }); });
    });
    NamedPools::drain();
    EXPECT_EQ(starter.level, (Level{10, false}));
    EXPECT_EQ(made.level, NamedPools::currentThreadLevel());
    EXPECT_EQ(madeFromIdle.level, NamedPools::currentThreadLevel());
    // A start towards a pool that yields as much or more is made where it is asked for.
    Seen lower;
    NamedPools::start(yielding, [&] {
        const pid_t asking = gettid();
        NamedPools::startAtLevel(idle, [&] { lower.thread = gettid() == asking ? 1 : 0; });
    });
    NamedPools::drain();
    EXPECT_EQ(lower.thread, 1);
}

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
