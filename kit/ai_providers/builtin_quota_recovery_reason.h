#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include <optional>

namespace zelvo {

/// Why the relay refused for quota, so that views offer the matching way to recover.
enum class BuiltinQuotaRecoveryReason { Exhausted, TopupRequired, Maintenance };

/// The reason of a provider error: quota exhausted, top-up required, paused; none for every other case.
std::optional<BuiltinQuotaRecoveryReason> builtinQuotaRecoveryReason(const ModelProviderError &error);

} // namespace zelvo
