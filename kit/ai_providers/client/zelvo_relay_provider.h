#pragma once

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"

#include <functional>
#include <optional>

namespace zelvo {

class BuiltinAIQuotaCenter;

/// The provider of the built-in AI service: the request goes through the maker's relay, an OpenAI-compatible
/// endpoint, with the relay's own model id and the installation token as Bearer, once the user has consented. After a
/// call the quota centre is told: a refresh shortly after success, a correction at once after a quota refusal.
///
/// Holds nothing mutable; a new chat-completions client is made for every call. `complete` runs wherever its caller
/// runs; consent and the quota centre are reached on the main thread.
class ZelvoRelayProvider final : public ModelProvider
{
public:
    /// The only model id the relay is sent.
    static const QString kModel;

    /// Asks for consent on the main thread; a stop request answers false.
    using ConsentRequest = std::function<QCoro::Task<bool>(std::stop_token stop)>;

    struct Options
    {
        /// The relay's base URL (origin and "/v1"); none reads the configured one, empty means no relay.
        std::optional<QString> relayBaseURL;
        /// Time-out and transfers of the chat-completions client.
        OpenAICompatibleProvider::Options client;
        /// The shared consent centre's `requestConsent` when empty.
        ConsentRequest requestConsent;
        /// The shared quota centre when null; one given must outlive every call (it is used on the main thread).
        BuiltinAIQuotaCenter *quotaCenter = nullptr;
    };

    ZelvoRelayProvider(QString token, ModelReasoningProfile reasoningProfile, Options options);
    ZelvoRelayProvider(QString token, ModelReasoningProfile reasoningProfile);

    const QString &relayBaseURL() const { return m_relayBaseURL; }
    ModelReasoningProfile reasoningProfile() const { return m_reasoningProfile; }

    /// A token and a relay address are there; does no I/O.
    bool isAvailable() const override;
    /// Fails `notConfigured` without a token or relay address (before consent and network), and
    /// `builtinConsentDeclined` when consent is refused (nothing sent).
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override;

    /// The selector's way to make the built-in provider: a relay provider over the configured address and the
    /// shared centres, for every capability, whose chat-completions client runs with `client`.
    static ModelProviderSelector::BuiltinFactory builtinFactory(OpenAICompatibleProvider::Options client);
    static ModelProviderSelector::BuiltinFactory builtinFactory();

private:
    QString m_token;
    ModelReasoningProfile m_reasoningProfile;
    QString m_relayBaseURL;
    Options m_options;
};

} // namespace zelvo
