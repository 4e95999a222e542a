// Work handed off the GUI thread comes back on it from a later turn of the event loop, in the order it was started on
// a one-thread pool, and never to a context that went meanwhile.

#include "kit/coordinator/core/run_off_gui_thread.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/watch_work.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zelvo::test {
namespace {

void offGuiThreadDeliver()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

TEST(RunOffGuiThreadTest, TheValueComesBackFromALaterTurnInTheOrderTheWorkWasStarted)
{
    QObject context;
    std::vector<int> handed;
    bool voidHanded = false;
    for (int value = 0; value < 4; ++value)
        runOffGuiThread(&context, watcherActorPool(), [value] { return value; },
                        [&handed](int got) { handed.push_back(got); });
    runOffGuiThread(&context, watcherActorPool(), [] {}, [&voidHanded] { voidHanded = true; });
    ASSERT_TRUE(NamedPools::drain(5000));
    // The work is done, yet nothing was handed back inside the calls that started it.
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(voidHanded);
    offGuiThreadDeliver();
    EXPECT_EQ(handed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(voidHanded);
}

TEST(RunOffGuiThreadTest, AContextDestroyedWhileTheWorkRunsIsNeverHandedItsValue)
{
    auto context = std::make_unique<QObject>();
    QSemaphore started;
    QSemaphore release;
    auto handedTo = std::make_shared<int>(0);
    runOffGuiThread(
        context.get(), watchUtilityPool(),
        [&started, &release] {
            started.release();
            release.acquire();
            return std::make_shared<int>(7);
        },
        [handedTo](const std::shared_ptr<int> &value) { *handedTo = *value; });
    started.acquire();
    context.reset();
    release.release();
    ASSERT_TRUE(NamedPools::drain(5000));
    offGuiThreadDeliver();
    EXPECT_EQ(*handedTo, 0);
    // The hand-back let go of what it held: its value and `done` with it.
    EXPECT_EQ(handedTo.use_count(), 1);
}

TEST(RunOffGuiThreadTest, WorkThatThrowsHandsNothingBackAndLaterWorkStillDoes)
{
    QObject context;
    int handed = 0;
    runOffGuiThread(
        &context, watcherActorPool(), []() -> int { throw std::runtime_error("read failed"); },
        [&handed](int) { ++handed; });
    runOffGuiThread(&context, watcherActorPool(), [] { return 1; }, [&handed](int value) { handed += 10 * value; });
    ASSERT_TRUE(NamedPools::drain(5000));
    offGuiThreadDeliver();
    EXPECT_EQ(handed, 10);
}

} // namespace
} // namespace zelvo::test
