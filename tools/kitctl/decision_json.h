#pragma once

// The JSON of semantic decisions that `kitctl relay decide` and `kitctl decide …` read and print.

#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/semantic_choice.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zelvo::kitctl {

/// All of standard input as JSON, refused (as a usage error) when nested too deep or not JSON.
nlohmann::json decisionStandardInput();

/// The text at `key`, empty when absent; a usage error for a value of another type.
std::string decisionJsonText(const nlohmann::json &object, const char *key);

/// {"state", "instructions", "candidates": {id: description}}; a usage error for anything else.
SemanticChoiceRequest decisionRequestFromJson(const nlohmann::json &input);

/// {"choice", "confidence", "probabilities", "model"}.
nlohmann::json decisionChoiceJson(const SemanticChoice &choice);

/// {"case", "detail", "description"}.
nlohmann::json decisionErrorJson(const ModelProviderError &error);

} // namespace zelvo::kitctl
