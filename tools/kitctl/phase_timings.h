#pragma once

namespace zelvo::kitctl {

/// Where a command's time goes, for measuring: with ZELVO_KITCTL_PHASES set in the environment, each call prints to
/// stderr the phase that just ended and the milliseconds since the previous call (the first since the process
/// began). Without it a call does nothing; normal output is never touched.
void endPhase(const char *phase);

} // namespace zelvo::kitctl
