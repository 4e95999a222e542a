#pragma once

// The JSON of semantic decisions that `kitctl relay decide` and `kitctl decide …` read and print.

#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/semantic_choice.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

/// All of standard input as JSON, refused (as a usage error) when nested too deep or not JSON.
nlohmann::json decisionStandardInput();

/// {"state", "instructions", "candidates": {id: description}}; a usage error for anything else.
SemanticChoiceRequest decisionRequestFromJson(const nlohmann::json &input);

/// {"choice", "confidence", "probabilities", "model"}.
nlohmann::json decisionChoiceJson(const SemanticChoice &choice);

/// {"case", "detail", "description"}.
nlohmann::json decisionErrorJson(const ModelProviderError &error);

} // namespace zelvo::kitctl
