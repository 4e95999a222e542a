#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include <QString>

#include <optional>

namespace zelvo {

/// The case of a stable name (`ModelProviderError::caseName`); none for an unknown one.
std::optional<ModelProviderError::Case> modelProviderErrorCaseFromName(const QString &name);

/// Whether the error is one of the built-in service's refusals that the user must act on (used-up credits, an
/// exhausted pool, a required top-up, declined consent): these end a decision instead of falling back.
bool isBuiltinAccountRefusal(const ModelProviderError &error);

} // namespace zelvo
