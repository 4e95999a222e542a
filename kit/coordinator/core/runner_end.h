#pragma once

#include <qcoro/qcorotask.h>

namespace zelvo {

class ApplyRunner;

/// Resumes once `runner` reports the end of the operation it was started with: true then, false when the runner was
/// destroyed first. The task starts at once, so awaiting it right after the start misses no report (the runner
/// reports through a call queued to this thread).
QCoro::Task<bool> runnerFinished(ApplyRunner &runner);

} // namespace zelvo
