#pragma once

#include "kit/ai_providers/semantic_choice.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace zelvo {

/// A service that answers a `SemanticChoiceRequest` with one of its candidates.
///
/// `choose` is a coroutine on the calling thread's event loop; it fails with `ModelProviderError`, or with
/// `ModelRequestCancelled` once `stop` is requested.
class SemanticDecisionProvider
{
public:
    virtual ~SemanticDecisionProvider() = default;
    virtual QCoro::Task<SemanticChoice> choose(SemanticChoiceRequest request, std::stop_token stop = {}) = 0;
};

} // namespace zelvo
