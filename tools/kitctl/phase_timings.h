#pragma once

namespace zelvo::kitctl {

/// Where a command's time goes, for measuring: with ZELVO_KITCTL_PHASES set in the environment, each call prints to
/// stderr the phase that just ended and the milliseconds since the previous call (the first since the process
/// began). Without it a call does nothing; normal output is never touched.
///
/// With ZELVO_KITCTL_HOLD_AT=PHASE set, the command stops when that phase ends: it prints "held PHASE" on a line of
/// its own to stderr and waits until a line or the end of standard input arrives, so a test can act (or end the
/// process) at a point the code names rather than after a guessed time.
void endPhase(const char *phase);

} // namespace zelvo::kitctl
