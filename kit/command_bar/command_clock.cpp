/*
 * Scales monotonic milliseconds to nanoseconds: 1,500 becomes 1,500,000,000, and starts within one
 * millisecond share a stamp.
 */
#include "kit/command_bar/command_clock.h"

#include "kit/base/clock.h"

namespace zelvo {

qint64 commandClock(const Clock &clock)
{
    constexpr qint64 nanosecondsPerMillisecond = 1'000'000;
    return clock.monotonicMilliseconds() * nanosecondsPerMillisecond;
}

qint64 commandClock()
{
    return commandClock(*Clock::system());
}

} // namespace zelvo
