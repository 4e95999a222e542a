#pragma once

#include <QtGlobal>

namespace zelvo {

class Clock;

/// The stamp that orders command starts, shared by the command bar and the space: the clock's monotonic time in
/// nanoseconds. A later start always has a larger or equal stamp, whatever the wall clock does.
qint64 commandClock(const Clock &clock);
/// The same on the process's clock.
qint64 commandClock();

} // namespace zelvo
