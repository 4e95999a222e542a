#pragma once

// A model response that arrived but cannot be used: one definition, with the provider errors that carry it.
#include "kit/ai_providers/model_provider_error.h"
