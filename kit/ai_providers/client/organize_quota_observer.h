#pragma once

#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/ai_providers/client/model_provider.h"

#include <functional>
#include <memory>

namespace zelvo {

/// Wraps a provider and reports a relay quota refusal to its owner on the GUI thread before the same error reaches
/// the caller. Never changes the request, the reply or the error; never retries; reports nothing once stopped.
class OrganizeQuotaObserver final : public ModelProvider
{
public:
    using QuotaCallback = std::function<void(BuiltinQuotaRecoveryReason)>;

    OrganizeQuotaObserver(std::shared_ptr<ModelProvider> inner, QuotaCallback onQuotaFailure);

    bool isAvailable() const override;
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override;

private:
    std::shared_ptr<ModelProvider> m_inner;
    QuotaCallback m_onQuotaFailure;
};

} // namespace zelvo
