/*
 * Turns the current AI settings into a ready provider for text or vision work. Each selection
 * first lets older settings migrate, then follows the service mode to the user's own endpoint or
 * to the built-in factory, and wraps what comes back so that its outcomes are reported. A null
 * result is passed on as it is, so callers must test for it. The settings object is held by
 * reference and has to outlive the selector.
 */
#include "kit/ai_providers/client/model_provider_selector.h"

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/reporting_provider.h"

namespace zelvo {

ModelProviderSelector::ModelProviderSelector(const ModelSettings &settings, BuiltinFactory builtin,
                                             OpenAICompatibleProvider::Options options)
    : m_settings(settings), m_builtin(std::move(builtin)), m_options(std::move(options))
{
}

void ModelProviderSelector::setStatusCenter(AIStatusCenter *center)
{
    m_statusCenter = center;
}

std::shared_ptr<ModelProvider> ModelProviderSelector::selectText() const
{
    return select(AICapability::Text);
}

std::shared_ptr<ModelProvider> ModelProviderSelector::selectVision() const
{
    return select(AICapability::Vision);
}

std::shared_ptr<ModelProvider> ModelProviderSelector::select(AICapability capability) const
{
    std::shared_ptr<ModelProvider> provider = unwrapped(capability);
    if (!provider)
        return nullptr;
    auto reporting = std::make_shared<ReportingProvider>(std::move(provider), capability);
    // A QPointer turns null when its object is destroyed, so a centre that has gone since it was
    // set counts as none here.
    if (m_statusCenter)
        reporting->setCenter(m_statusCenter.data());
    return reporting;
}

std::shared_ptr<ModelProvider> ModelProviderSelector::unwrapped(AICapability capability) const
{
    m_settings.migrateLegacyIfNeeded();
    if (m_settings.serviceMode() != AIServiceMode::Byok)
        return builtinProvider(capability);
    const bool text = capability == AICapability::Text;
    if (!(text ? m_settings.isTextBYOKConfigured() : m_settings.isVisionBYOKConfigured()))
        return nullptr;
    // The key is read a second time here; should it have gone since the check above, the provider
    // gets an empty key and refuses calls as not configured.
    return std::make_shared<OpenAICompatibleProvider>(
        text ? m_settings.textBaseURL() : m_settings.visionBaseURL(),
        (text ? m_settings.textAPIKey() : m_settings.visionAPIKey()).value_or(QString()),
        text ? m_settings.textModel() : m_settings.visionModel(), m_settings.reasoningProfile(), m_options);
}

std::shared_ptr<ModelProvider> ModelProviderSelector::builtinProvider(AICapability capability) const
{
    const std::optional<QString> token = m_settings.builtinIdentityToken();
    if (!token || !m_builtin)
        return nullptr;
    return m_builtin(*token, m_settings.reasoningProfile(), capability);
}

QCoro::Task<QString> AppleFMProvider::complete(ModelRequest request, CommitCallback onRequestCommitted,
                                               std::stop_token stop)
{
    Q_UNUSED(request);
    Q_UNUSED(onRequestCommitted);
    Q_UNUSED(stop);
    throw ModelProviderError::of(ModelProviderError::Case::Unavailable);
    // Never reached, but it makes this function a coroutine, so the error travels in the task to
    // whoever awaits it instead of leaving the call directly.
    co_return QString();
}

} // namespace zelvo
