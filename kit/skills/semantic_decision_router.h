#pragma once

#include "kit/ai_providers/semantic_choice.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class SemanticDecisionProvider;

/// Puts a question with named candidates to a primary and then a backup decision service, one at a time, and
/// accepts only a valid, confident answer.
///
/// `choose` gives none when no decision was made; it throws only `ModelRequestCancelled` and the relay's refusals
/// (`builtinQuotaExhausted`, `builtinPoolExhausted`, `builtinTopupRequired`, `builtinConsentDeclined`). A router
/// holds nothing mutable and may be handed between tasks; `choose` is virtual so that callers' tests can stand in
/// answers of their own.
class SemanticDecisionRouter
{
public:
    /// The lowest confidence an answer is taken with.
    static constexpr double confidenceThreshold = 0.8;
    /// Fewest and most candidates a question may have; other questions are not asked.
    static constexpr int minimumCandidates = 2;
    static constexpr int maximumCandidates = 255;

    /// A router without providers, which decides nothing.
    SemanticDecisionRouter() = default;
    SemanticDecisionRouter(std::shared_ptr<SemanticDecisionProvider> primary,
                           std::shared_ptr<SemanticDecisionProvider> backup);
    virtual ~SemanticDecisionRouter() = default;

    const std::shared_ptr<SemanticDecisionProvider> &primary() const { return m_primary; }
    const std::shared_ptr<SemanticDecisionProvider> &backup() const { return m_backup; }

    virtual QCoro::Task<std::optional<SemanticChoice>> choose(SemanticChoiceRequest request,
                                                              std::stop_token stop = {});

private:
    std::shared_ptr<SemanticDecisionProvider> m_primary;
    std::shared_ptr<SemanticDecisionProvider> m_backup;
};

} // namespace zelvo
