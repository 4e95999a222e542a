#pragma once

#include "kit/ai_providers/ai_service_mode.h"

#include <memory>

namespace zelvo {

class ModelProvider;
class Preferences;

/// The model the user's settings select now for a capability: their own endpoint and key, or the relay; none while
/// no model is configured for it. Every AI feature of the application chooses its models here. Reads the
/// preferences and the keychain and so may block: call it on a worker, never on the GUI thread.
std::shared_ptr<ModelProvider> selectConfiguredModelProvider(Preferences &defaults, AICapability capability);

} // namespace zelvo
