#pragma once

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace zelvo {

class AIStatusCenter;
class ModelSettings;

/// The provider for a piece of work, chosen anew from the settings each time (nothing is cached, so a change of
/// settings counts at the next selection). None means no model is configured. Every provider handed out is wrapped
/// in a `ReportingProvider` for its capability, so each call's outcome reaches the AI status and the usage events.
class ModelProviderSelector final
{
public:
    /// Builds the built-in relay's provider for the installation token; none when the relay cannot serve.
    using BuiltinFactory = std::function<std::shared_ptr<ModelProvider>(const QString &installationToken,
                                                                        ModelReasoningProfile profile,
                                                                        AICapability capability)>;

    /// `builtin` is empty while this build has no relay client: built-in mode then yields no provider (after the
    /// installation identifier has been made, as the relay would need it).
    ModelProviderSelector(const ModelSettings &settings, BuiltinFactory builtin = {},
                          OpenAICompatibleProvider::Options options = {});

    std::shared_ptr<ModelProvider> selectText() const;
    std::shared_ptr<ModelProvider> selectVision() const;

    /// The status centre the handed-out providers report to; none (the default) means the shared one.
    void setStatusCenter(AIStatusCenter *center);

private:
    std::shared_ptr<ModelProvider> select(AICapability capability) const;
    std::shared_ptr<ModelProvider> unwrapped(AICapability capability) const;
    std::shared_ptr<ModelProvider> builtinProvider(AICapability capability) const;

    const ModelSettings &m_settings;
    BuiltinFactory m_builtin;
    OpenAICompatibleProvider::Options m_options;
    QPointer<AIStatusCenter> m_statusCenter;
};

/// The platform's on-device model. This platform has none: never supported, never available, every request fails
/// with `unavailable` without committing.
class AppleFMProvider final : public ModelProvider
{
public:
    static bool isSupported() { return false; }
    bool isAvailable() const override { return false; }
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override;
};

} // namespace zelvo
