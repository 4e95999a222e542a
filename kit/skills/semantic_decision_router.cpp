#include "kit/skills/semantic_decision_router.h"

#include "kit/ai_providers/client/semantic_decision_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/provider_error_cases.h"
#include "kit/base/log.h"

#include <vector>

namespace zelvo {

SemanticDecisionRouter::SemanticDecisionRouter(std::shared_ptr<SemanticDecisionProvider> primary,
                                               std::shared_ptr<SemanticDecisionProvider> backup)
    : m_primary(std::move(primary)), m_backup(std::move(backup))
{
}

QCoro::Task<std::optional<SemanticChoice>> SemanticDecisionRouter::choose(SemanticChoiceRequest request,
                                                                          std::stop_token stop)
{
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    const qsizetype count = request.candidates.size();
    if (count < minimumCandidates || count > maximumCandidates)
        co_return std::nullopt;
    // Copies: the frame must not reach back into the router once it has suspended.
    std::vector<std::shared_ptr<SemanticDecisionProvider>> providers;
    if (m_primary)
        providers.push_back(m_primary);
    if (m_backup)
        providers.push_back(m_backup);

    for (const std::shared_ptr<SemanticDecisionProvider> &provider : providers) {
        std::optional<SemanticChoice> answer;
        try {
            QCoro::Task<SemanticChoice> choosing = provider->choose(request, stop);
            answer = co_await choosing;
        } catch (const ModelRequestCancelled &) {
            throw;
        } catch (const ModelProviderError &error) {
            // The user has to act on these (credits, top-up, consent); another service would hide that.
            if (isBuiltinAccountRefusal(error))
                throw;
            qCDebug(lcModelProvider) << "decision service failed, trying the next:"
                                     << ModelProviderError::caseName(error.errorCase());
        } catch (const std::exception &error) {
            qCDebug(lcModelProvider) << "decision service failed, trying the next:" << error.what();
        } catch (...) {
            qCDebug(lcModelProvider) << "decision service failed with an unknown error, trying the next";
        }
        if (stop.stop_requested())
            throw ModelRequestCancelled();
        // An answer not valid for the question counts as a failure.
        if (!answer || !answer->isValid(request.candidates))
            continue;
        // A valid answer settles it: below the threshold it stays undecided, and no other service is asked.
        if (answer->confidence >= confidenceThreshold)
            co_return answer;
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

} // namespace zelvo
