/*
 * Reads the preferences and the standard keychain store afresh on each call, then lets the
 * selector pick the model.
 */
#include "app/shell/model_provider_selection.h"

#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"

namespace zelvo {

std::shared_ptr<ModelProvider> selectConfiguredModelProvider(Preferences &defaults, AICapability capability)
{
    const ModelSettings settings(defaults, KeychainSecretStore::standard());
    const ModelProviderSelector selector(settings);
    // Any capability other than Vision gets the text model.
    return capability == AICapability::Vision ? selector.selectVision() : selector.selectText();
}

} // namespace zelvo
