/*
 * Checks scheduling and cancelling on two clocks. ManualClock moves only when advance() is called,
 * so its tests can state exact times. SystemClock fires from Qt's event loop, so its test has to
 * run that loop and wait.
 */
#include "kit/base/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

namespace zelvo {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, RunsDueCallbacksInOrderOfDueTime)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    std::vector<int> fired;
    clock.schedule(300ms, [&] { fired.push_back(3); });
    clock.schedule(100ms, [&] { fired.push_back(1); });
    const auto cancelled = clock.schedule(200ms, [&] { fired.push_back(2); });
    clock.cancel(cancelled);

    clock.advance(99ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(1ms);
    EXPECT_EQ(fired, std::vector<int>({1}));
    // Goes from 100 ms to 1100 ms, past the cancelled callback at 200 ms and the one due at 300
    // ms.
    clock.advance(1s);
    EXPECT_EQ(fired, std::vector<int>({1, 3}));
    EXPECT_EQ(start.msecsTo(clock.now()), 1100);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(ManualClock, DebounceRescheduledFromACallbackFiresWithinTheSameAdvance)
{
    ManualClock clock;
    int runs = 0;
    qint64 firedAt = -1;
    clock.schedule(200ms, [&] {
        ++runs;
        clock.schedule(200ms, [&] {
            ++runs;
            firedAt = clock.monotonicMilliseconds();
        });
    });
    // The first callback runs at 200 ms and schedules the second for 400 ms, still inside this
    // advance. During a callback the clock shows its due time, not the 500 ms being advanced to.
    clock.advance(500ms);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(firedAt, 400);
    EXPECT_EQ(clock.monotonicMilliseconds(), 500);
}

TEST(SystemClock, ScheduledCallbackRunsFromTheEventLoopAndCancelStopsIt)
{
    SystemClock clock;
    bool fired = false;
    bool cancelledFired = false;
    clock.schedule(1ms, [&] { fired = true; });
    // Has the same delay as the callback waited for, so without the cancel it would be due at
    // about the same time.
    clock.cancel(clock.schedule(1ms, [&] { cancelledFired = true; }));
    QElapsedTimer waited;
    waited.start();
    // Generous: a loaded machine may run the event loop late; the wait ends as soon as the callback has run.
    while (!fired && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
}

} // namespace
} // namespace zelvo
