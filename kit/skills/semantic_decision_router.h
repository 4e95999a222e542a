#pragma once

#include "kit/ai_providers/semantic_choice.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace zelvo {

/// Puts a question with named candidates to the decision services and accepts only a valid, confident answer.
///
/// `choose` gives none when no decision was made; it throws only `ModelRequestCancelled` and the relay's refusals
/// (`builtinQuotaExhausted`, `builtinPoolExhausted`, `builtinTopupRequired`, `builtinConsentDeclined`).
class SemanticDecisionRouter
{
public:
    /// The lowest confidence an answer is taken with.
    static constexpr double confidenceThreshold = 0.8;

    virtual ~SemanticDecisionRouter() = default;
    virtual QCoro::Task<std::optional<SemanticChoice>> choose(SemanticChoiceRequest request,
                                                              std::stop_token stop = {}) = 0;
};

} // namespace zelvo
