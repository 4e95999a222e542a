// The application's one AI content-language model: made with the application model, over its database, with the
// providers the model settings select, and read once at once.

#include "app/shell/app_model.h"

#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"

namespace zelvo {

void AppModel::setUpContentLanguage()
{
    AIContentLanguageModel::Services services;
    Preferences &defaults = m_defaults;
    // The settings are read again each time a job starts, so a service configured meanwhile counts.
    services.textProvider = [&defaults] {
        const ModelSettings settings(defaults,
                                     std::make_shared<KeychainSecretStore>(byokKeychainServiceName(false)));
        return ModelProviderSelector(settings).selectText();
    };
    services.visionProvider = [&defaults] {
        const ModelSettings settings(defaults,
                                     std::make_shared<KeychainSecretStore>(byokKeychainServiceName(false)));
        return ModelProviderSelector(settings).selectVision();
    };
    services.clock = m_services.clock;
    if (m_services.adjustContentLanguage)
        m_services.adjustContentLanguage(services);
    m_aiContentLanguage = std::make_unique<AIContentLanguageModel>(m_db, std::move(services));
    QCoro::Task<void> reading = m_aiContentLanguage->reload();
}

} // namespace zelvo
