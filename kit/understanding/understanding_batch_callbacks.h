#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace zelvo {

/// What an understanding batch asks of its owner between files. The batch may call them from any thread: each one
/// that reads or writes the owner's state moves to the GUI thread itself (`MainThreadHop`) and tolerates an owner
/// that is gone.
struct UnderstandingBatchCallbacks
{
    /// Asked before each file; false stops the batch (no result for the rest). None: always continue.
    std::function<QCoro::Task<bool>()> shouldContinue;
    /// The model service failed for the whole batch (refusal, quota, unavailable, rate limit); the batch stops
    /// after it. Not called for a cancelled batch.
    std::function<QCoro::Task<void>(ModelProviderError)> onBatchLevelStop;
    /// A file's analysis was written.
    std::function<QCoro::Task<void>()> onUnderstood;
};

} // namespace zelvo
