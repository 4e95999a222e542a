// The stamps of command starts follow the injected clock's monotonic time, in nanoseconds, not the wall clock.

#include "kit/base/clock.h"
#include "kit/command_bar/command_clock.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

TEST(CommandClockTest, StampsAreTheMonotonicTimeInNanoseconds)
{
    ManualClock clock;
    const qint64 first = commandClock(clock);
    EXPECT_EQ(first, clock.monotonicMilliseconds() * 1'000'000);
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(commandClock(clock) - first, qint64(1'500'000'000));
    EXPECT_LE(commandClock(), commandClock());
}

} // namespace
} // namespace zelvo::test
