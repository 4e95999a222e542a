#pragma once

#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/model_request.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

namespace zelvo {

/// A model service: one request in, the whole reply text out.
///
/// `complete` is a coroutine on the calling thread's event loop; it fails with `ModelProviderError`, or with
/// `ModelRequestCancelled` once `stop` is requested. `onRequestCommitted` (may run on any thread) is invoked at most
/// once per call, right after the request was handed to the transport and before any reply is known; never when the
/// call fails before anything is sent, never again for a retry. Wrappers pass it on unchanged.
class ModelProvider
{
public:
    using CommitCallback = std::function<void()>;

    virtual ~ModelProvider() = default;

    /// Configured well enough to be used now; does no I/O.
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                          std::stop_token stop = {}) = 0;
};

} // namespace zelvo
