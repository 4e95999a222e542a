/*
 * Asks the relay to pick one of a question's candidates, and turns the outcome into a checked
 * choice or an error. `choose` rejects bad input before any network work, then hands the request
 * to `send`, which builds the address and body, posts them and judges the reply with the static
 * helpers. Back in `choose`, the hooks learn of the outcome before the caller does. Cancellation
 * takes its own exception and bypasses the hooks.
 */
#include "kit/ai_providers/client/zelvo_decision_provider.h"

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/client/decision_wire.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/ai_providers/relay_error_code.h"
#include "kit/ai_providers/provider_error_cases.h"
#include "kit/ai_providers/service_address.h"

namespace zelvo {

// Named rather than anonymous: the coroutine frames below hold these types.
namespace zelvo_decision_detail {

// Undecodable, model-less and invalid replies all end here, so a caller sees one kind of failure
// for them.
[[noreturn]] void throwDecisionUnavailable()
{
    throw ModelProviderError::of(ModelProviderError::Case::Unavailable);
}

} // namespace zelvo_decision_detail

using namespace zelvo_decision_detail;

ZelvoDecisionProvider::ZelvoDecisionProvider(QString token, Hooks hooks, Options options)
    : m_token(std::move(token)), m_hooks(std::move(hooks)), m_options(std::move(options))
{
}

ZelvoDecisionProvider::ZelvoDecisionProvider(QString token, Hooks hooks)
    : ZelvoDecisionProvider(std::move(token), std::move(hooks), Options{})
{
}

// The token is copied into both arguments, not moved: their evaluation order is unspecified, and a
// move could leave `defaultHooks` an empty token.
ZelvoDecisionProvider::ZelvoDecisionProvider(QString token) : ZelvoDecisionProvider(token, defaultHooks(token)) {}

ZelvoDecisionProvider::Hooks ZelvoDecisionProvider::defaultHooks(const QString &token)
{
    Hooks hooks;
    hooks.quotaRefresh = [](const QString &answeredToken) {
        MainThreadHop::post([answeredToken] {
            // Started and let go: the answer does not wait for the refresh.
            QCoro::Task<> refreshing = BuiltinAIQuotaCenter::shared().refreshAfterUsage(answeredToken);
        });
    };
    // Token and error are captured by value, because the inner function runs on the main thread
    // and must not depend on the caller's reference.
    hooks.quotaNote = [token](const ModelProviderError &error) {
        return MainThreadHop::run([token, error] { BuiltinAIQuotaCenter::shared().note(error, token); });
    };
    hooks.statusReport = [](const ModelProviderError &error) {
        return MainThreadHop::run(
            [error] { AIStatusCenter::shared()->reportFailure(ReportingProvider::describe(error), AICapability::Text); });
    };
    // Uses the same capability as the failure report above, so both outcomes are filed under Text.
    hooks.statusSuccess = [] {
        return MainThreadHop::run([] { AIStatusCenter::shared()->reportSuccess(AICapability::Text); });
    };
    return hooks;
}

std::optional<QUrl> ZelvoDecisionProvider::decisionsURL(const QString &relayBaseURL)
{
    if (relayBaseURL.trimmed().isEmpty())
        return std::nullopt;
    // Strict parsing makes malformed text an invalid URL, where Qt's tolerant mode would try to
    // repair it.
    const QUrl base(relayBaseURL.trimmed(), QUrl::StrictMode);
    if (!isAcceptableServiceURL(base))
        return std::nullopt;
    // Only scheme, host and port are carried over, so a base path of "/v1" or "/v1/" gives the
    // same result. A base without a port yields -1, which `setPort` takes as none.
    QUrl url;
    url.setScheme(base.scheme().toLower());
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(QStringLiteral("/v1/decisions"));
    return url;
}

QByteArray ZelvoDecisionProvider::requestBody(const SemanticChoiceRequest &request)
{
    return QByteArray::fromStdString(decision_wire::decisionInput(request).dump());
}

ModelProviderError ZelvoDecisionProvider::refusalError(int status, const QByteArray &body,
                                                        const QList<QPair<QByteArray, QByteArray>> &headers)
{
    // The relay's own code outranks the HTTP status. Without a code that is recognised here or by
    // the mapping, 429 becomes `RateLimited` and any other status, such as 503, becomes
    // `Unavailable`.
    const std::optional<QString> code = zelvoRelayErrorCode(body, headers);
    if (std::optional<ModelProviderError> mapped = ZelvoRelayErrorMapping::error(code, status))
        return *mapped;
    if (code == QLatin1String("decision_invalid"))
        return ModelProviderError::invalidRequest(QStringLiteral("decision_invalid"));
    return ModelProviderError::of(status == 429 ? ModelProviderError::Case::RateLimited
                                                : ModelProviderError::Case::Unavailable);
}

SemanticChoice ZelvoDecisionProvider::choiceFromBody(const QByteArray &body, const QMap<QString, QString> &candidates)
{
    decision_wire::DecisionReply reply;
    try {
        reply = decision_wire::readDecisionReply(body, false);
    } catch (const decision_wire::DecisionReplyUndecodable &) {
        throwDecisionUnavailable();
    }
    // Must come before the next call, which dereferences the model name.
    if (!reply.model || reply.model->isEmpty())
        throwDecisionUnavailable();
    std::optional<SemanticChoice> decision = decision_wire::validDecision(reply, *reply.model, candidates);
    if (!decision)
        throwDecisionUnavailable();
    return *decision;
}

QCoro::Task<SemanticChoice> ZelvoDecisionProvider::choose(SemanticChoiceRequest request, std::stop_token stop)
{
    // Copies: the frame must not reach back into the provider once it has suspended.
    const QString token = m_token;
    const Hooks hooks = m_hooks;
    // Cancellation is tested first, so a stopped call without a token ends as cancelled, not as
    // `NotConfigured`.
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    if (token.isEmpty())
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    // Both bounds are inclusive: 2 and 255 candidates pass, 1 and 256 do not. An empty key is
    // refused as well, since a null QString compares equal to an empty one.
    const qsizetype count = request.candidates.size();
    if (count < minimumCandidates || count > maximumCandidates || request.candidates.contains(QString()))
        throw ModelProviderError::invalidRequest(QStringLiteral("invalid semantic choice configuration"));

    // C++ does not allow `co_await` inside a handler, so the outcome is parked here. Past the try
    // block exactly one of the two is set.
    std::optional<SemanticChoice> answer;
    std::optional<ModelProviderError> failure;
    try {
        QCoro::Task<SemanticChoice> sending = send(std::move(request), stop);
        answer = co_await sending;
    } catch (const ModelProviderError &error) {
        // Hooks are awaited below, outside the handler; anything else (cancellation) leaves untold.
        failure = error;
    }
    if (answer) {
        if (hooks.quotaRefresh)
            hooks.quotaRefresh(token);
        // A stop that arrives after `send` has delivered only suppresses this report; the choice
        // is still returned.
        if (!stop.stop_requested() && hooks.statusSuccess) {
            QCoro::Task<void> reported = hooks.statusSuccess();
            co_await reported;
        }
        co_return *answer;
    }
    Q_ASSERT(failure);
    // Not gated by `stop`, and awaited, so the note is finished before the caller sees the error.
    if (hooks.quotaNote) {
        QCoro::Task<void> noted = hooks.quotaNote(*failure);
        co_await noted;
    }
    // The stop state is read again because cancellation may have come while the note was awaited.
    if (isBuiltinAccountRefusal(*failure) && !stop.stop_requested() && hooks.statusReport) {
        QCoro::Task<void> reported = hooks.statusReport(*failure);
        co_await reported;
    }
    throw *failure;
}

QCoro::Task<SemanticChoice> ZelvoDecisionProvider::send(SemanticChoiceRequest request, std::stop_token stop) const
{
    const Options options = m_options;
    const QString token = m_token;
    // An address given in the options wins; otherwise the configured one is looked up on each
    // call, so a changed setting applies to the next decision.
    const std::optional<QUrl> url = decisionsURL(options.relayBaseURL.value_or(relayBaseURL()));
    if (!url)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    const QByteArray payload = requestBody(request);
    QCoro::Task<CancellablePostReply> posting =
        decision_wire::postDecision(options.network, *url, token, payload, options.transferTimeout, stop);
    const CancellablePostReply reply = co_await posting;
    // Tested before the status, so even a 200 that arrives after a stop counts as cancelled and
    // reaches no hook.
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    if (reply.status < 200 || reply.status > 299)
        throw refusalError(reply.status, reply.body, reply.headers);
    co_return choiceFromBody(reply.body, request.candidates);
}

} // namespace zelvo
