#pragma once

#include "kit/coordinator/core/space_context.h"

#include <functional>
#include <memory>

namespace zelvo {

class ModelProvider;

/// The text model the settings choose now; none when nothing chooses, nothing is configured, or choosing failed
/// (logged). May read the preferences and the keychain: call it on a worker.
std::shared_ptr<ModelProvider> chosenTextModel(const std::function<SpaceModels()> &choose);

} // namespace zelvo
