/*
 * Runs a completion through the built-in service in three stages: consent, the request itself, and
 * word to the quota centre. The request is delegated to an OpenAI-compatible client that lives
 * only for that call. Consent and quota work hop to the main thread, while the rest stays with the
 * caller. The factories at the end let the selector build such providers on demand.
 */
#include "kit/ai_providers/client/zelvo_relay_provider.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/ai_providers/relay_address.h"

namespace zelvo {

namespace {

// Called only inside functions handed to `MainThreadHop`, so the shared centre is looked up there
// and not on the caller's thread.
BuiltinAIQuotaCenter &relayQuotaCenter(BuiltinAIQuotaCenter *given)
{
    return given ? *given : BuiltinAIQuotaCenter::shared();
}

} // namespace

const QString ZelvoRelayProvider::kModel = QStringLiteral("zelvo/auto");

// `m_relayBaseURL` is declared before `m_options` and so is initialised first; swapping the
// members would read `options` after it was moved from. The address is fixed here, so a later
// change of the setting needs a new provider. The `zelvo::` prefix selects the free function over
// the member of the same name.
ZelvoRelayProvider::ZelvoRelayProvider(QString token, ModelReasoningProfile reasoningProfile, Options options)
    : m_token(std::move(token)), m_reasoningProfile(reasoningProfile),
      m_relayBaseURL(options.relayBaseURL.value_or(zelvo::relayBaseURL())), m_options(std::move(options))
{
}

ZelvoRelayProvider::ZelvoRelayProvider(QString token, ModelReasoningProfile reasoningProfile)
    : ZelvoRelayProvider(std::move(token), reasoningProfile, Options{})
{
}

bool ZelvoRelayProvider::isAvailable() const
{
    return !m_token.isEmpty() && !m_relayBaseURL.isEmpty();
}

QCoro::Task<QString> ZelvoRelayProvider::complete(ModelRequest request, CommitCallback onRequestCommitted,
                                                  std::stop_token stop)
{
    // Copies: the frame must not reach back into the provider once it has suspended.
    const QString token = m_token;
    const QString baseURL = m_relayBaseURL;
    const ModelReasoningProfile profile = m_reasoningProfile;
    const Options options = m_options;
    if (!isAvailable())
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);

    const ConsentRequest ask = options.requestConsent;
    QCoro::Task<bool> asking = MainThreadHop::ask(
        [ask, stop]() { return ask ? ask(stop) : BuiltinAIConsentCenter::shared().requestConsent(stop); }, false);
    const bool consented = co_await asking;
    // Must precede the consent test: a stopped question answers false, and would otherwise be
    // reported as the user declining.
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    if (!consented)
        throw ModelProviderError::of(ModelProviderError::Case::BuiltinConsentDeclined);

    // Works on a copy, and sets the endpoint kind whatever the caller's options say.
    OpenAICompatibleProvider::Options clientOptions = options.client;
    clientOptions.knownEndpoint = ModelKnownEndpoint::Zelvo;
    // Kept in the coroutine frame, so the client outlives the awaited completion.
    OpenAICompatibleProvider client(baseURL, token, kModel, profile, clientOptions);
    std::optional<QString> reply;
    std::optional<ModelProviderError> failure;
    try {
        QCoro::Task<QString> completing = client.complete(std::move(request), std::move(onRequestCommitted), stop);
        reply = co_await completing;
    } catch (const ModelProviderError &error) {
        // Told to the quota centre below; cancellation and other errors pass untold.
        failure = error;
    }
    BuiltinAIQuotaCenter *const quotaCenter = options.quotaCenter;
    // There is no stop check here: a reply already in hand is returned even if a stop has come
    // since.
    if (reply) {
        // The caller does not wait for the refresh.
        MainThreadHop::post([quotaCenter, token] {
            QCoro::Task<> refreshing = relayQuotaCenter(quotaCenter).refreshAfterUsage(token);
        });
        co_return *reply;
    }
    Q_ASSERT(failure);
    const ModelProviderError error = *failure;
    // Awaited, so that a shown balance is already corrected when the caller sees the refusal.
    QCoro::Task<void> noting =
        MainThreadHop::run([quotaCenter, token, error] { relayQuotaCenter(quotaCenter).note(error, token); });
    co_await noting;
    throw error;
}

// `client` is captured by value, so the factory may outlive its argument. The relay address stays
// unset in the options and is therefore read when a provider is made, not when the factory is. The
// capability argument is ignored.
ModelProviderSelector::BuiltinFactory ZelvoRelayProvider::builtinFactory(OpenAICompatibleProvider::Options client)
{
    return [client](const QString &installationToken, ModelReasoningProfile profile,
                    AICapability) -> std::shared_ptr<ModelProvider> {
        Options options;
        options.client = client;
        return std::make_shared<ZelvoRelayProvider>(installationToken, profile, options);
    };
}

ModelProviderSelector::BuiltinFactory ZelvoRelayProvider::builtinFactory()
{
    return builtinFactory(OpenAICompatibleProvider::Options{});
}

} // namespace zelvo
