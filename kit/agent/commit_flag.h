#pragma once

#include <atomic>

namespace zelvo {

/// Set by the model provider's commit callback, on whatever thread the provider calls it from, once a request has
/// been committed to the model service. The agent loop makes one for every request, shared with that callback, and
/// reads it only after the call that may set it has returned. It is no part of any result.
struct CommitFlag
{
    std::atomic<bool> value{false};
};

} // namespace zelvo
