/*
 * Finds an error case by comparing a name with the name of each case in turn, and separates
 * account refusals from other errors by a fixed list.
 */
#include "kit/ai_providers/provider_error_cases.h"

namespace zelvo {

std::optional<ModelProviderError::Case> modelProviderErrorCaseFromName(const QString &name)
{
    using Case = ModelProviderError::Case;
    // The search covers the values from 0 to BuiltinPaused, so a case placed after that one would
    // not be found by name.
    for (int index = 0; index <= static_cast<int>(Case::BuiltinPaused); ++index) {
        if (name == ModelProviderError::caseName(static_cast<Case>(index)))
            return static_cast<Case>(index);
    }
    return std::nullopt;
}

bool isBuiltinAccountRefusal(const ModelProviderError &error)
{
    switch (error.errorCase()) {
    case ModelProviderError::Case::BuiltinQuotaExhausted:
    case ModelProviderError::Case::BuiltinPoolExhausted:
    case ModelProviderError::Case::BuiltinTopupRequired:
    case ModelProviderError::Case::BuiltinConsentDeclined:
        return true;
    default:
        return false;
    }
}

} // namespace zelvo
