/*
 * Asks a remote decision service to pick among the candidates of a request and accepts the answer
 * only from the pinned model. A call checks key, candidates and account, builds the body and the
 * address, sends one POST and passes the reply body to the validation. Local configuration
 * problems are thrown before anything is sent. Refusals and unusable answers afterwards count as
 * unavailable, while an undecodable body is an invalid response. Both endpoint kinds share this
 * path and differ in address and body shape.
 */
#include "kit/ai_providers/client/ruv_decision_provider.h"

#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/client/decision_wire.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/service_address.h"

#ifndef ZELVO_RUV_TESSARY_BASE_URL
// With an empty default the build itself supplies no host. If no origin comes from elsewhere
// either, choose() ends with NotConfigured.
#define ZELVO_RUV_TESSARY_BASE_URL ""
#endif
#ifndef ZELVO_RUV_CLOUDFLARE_BASE_URL
#define ZELVO_RUV_CLOUDFLARE_BASE_URL ""
#endif

namespace zelvo {

// Named rather than anonymous: the coroutine frame below calls into it.
namespace ruv_decision_detail {

// Both bounds are inclusive: 2 and 255 candidates pass, 1 and 256 are refused before sending.
constexpr int kRuvMinimumCandidates = 2;
constexpr int kRuvMaximumCandidates = 255;

[[noreturn]] void throwRuvUnavailable()
{
    throw ModelProviderError::of(ModelProviderError::Case::Unavailable);
}

bool ruvHexDigit(char16_t unit)
{
    // ASCII digits and letters a-f, and their full-width forms.
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F')
        || (unit >= 0xFF10 && unit <= 0xFF19) || (unit >= 0xFF21 && unit <= 0xFF26)
        || (unit >= 0xFF41 && unit <= 0xFF46);
}

/// A key that would break the request's header (a line break or another control character inside it) is refused
/// like an empty one rather than sent.
bool ruvKeyUsable(const QString &key)
{
    // Trimming serves this test only, and the key itself is not changed. A key ending in a line
    // break passes here and is then refused by the loop below.
    if (key.trimmed().isEmpty())
        return false;
    for (const QChar unit : key) {
        // Covers the ASCII control characters, so a tab (0x09) is refused while a space (0x20)
        // inside the key is accepted.
        if (unit.unicode() < 0x20 || unit.unicode() == 0x7F)
            return false;
    }
    return true;
}

bool ruvConfigurationUsable(const QString &key, const SemanticChoiceRequest &request)
{
    const qsizetype count = request.candidates.size();
    // The last test looks for an empty candidate key. A null QString compares equal to an empty
    // one, so this finds both.
    return ruvKeyUsable(key) && count >= kRuvMinimumCandidates && count <= kRuvMaximumCandidates
        && !request.candidates.contains(QString());
}

} // namespace ruv_decision_detail

using namespace ruv_decision_detail;

// Used on both sides of the exchange: it is sent in the request and compared with the model the
// reply names. Changing it changes which answers are accepted.
const QString RuvDecisionProvider::pinnedModel = QStringLiteral("ruv-1.13.0");

RuvDecisionProvider::RuvDecisionProvider(Endpoint endpoint, QString apiKey, Options options)
    : m_endpoint(std::move(endpoint)), m_apiKey(std::move(apiKey)), m_options(std::move(options))
{
}

RuvDecisionProvider::RuvDecisionProvider(Endpoint endpoint, QString apiKey)
    : RuvDecisionProvider(std::move(endpoint), std::move(apiKey), Options{})
{
}

QString RuvDecisionProvider::configuredOrigin(Endpoint::Kind kind)
{
    // A configured address may hold no path, because serviceURL() appends the endpoint's own and
    // refuses an origin that already has one.
    const auto originOnly = [](const QString &path) { return path.isEmpty(); };
    if (kind == Endpoint::Kind::Cloudflare)
        return configuredServiceAddress("ZELVO_RUV_CLOUDFLARE_BASE_URL", ZELVO_RUV_CLOUDFLARE_BASE_URL, originOnly);
    return configuredServiceAddress("ZELVO_RUV_TESSARY_BASE_URL", ZELVO_RUV_TESSARY_BASE_URL, originOnly);
}

std::optional<QUrl> RuvDecisionProvider::serviceURL(const Endpoint &endpoint, const QString &origin)
{
    QString text = origin.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl base(text, QUrl::StrictMode);
    if (!isAcceptableServiceURL(base) || !base.path().isEmpty())
        return std::nullopt;
    // Built afresh from scheme, host and port, so a query, fragment or user name in the origin
    // does not reach the request. A missing port is -1 in QUrl, and setting -1 leaves it unset.
    QUrl url;
    url.setScheme(base.scheme().toLower());
    url.setHost(base.host());
    url.setPort(base.port());
    // The account ID goes into the path as given. choose() checks its form first, and another
    // caller has to do the same.
    if (endpoint.kind == Endpoint::Kind::Cloudflare)
        url.setPath(QStringLiteral("/client/v4/accounts/") + endpoint.accountID + QStringLiteral("/ai/run"));
    else
        url.setPath(QStringLiteral("/v1/corestep"));
    return url;
}

bool RuvDecisionProvider::isCloudflareAccountID(const QString &text)
{
    // The size counts UTF-16 units. Each accepted digit, full-width ones included, takes one unit,
    // so 32 units are 32 digits.
    if (text.size() != 32)
        return false;
    for (const QChar unit : text) {
        if (!ruvHexDigit(unit.unicode()))
            return false;
    }
    return true;
}

QByteArray RuvDecisionProvider::requestBody(const Endpoint &endpoint, const SemanticChoiceRequest &request)
{
    nlohmann::json input = decision_wire::decisionInput(request);
    // Here the decision input is nested under "input" beside a model name of its own. The other
    // endpoint takes the same input flat, with the pinned model added as one more key.
    if (endpoint.kind == Endpoint::Kind::Cloudflare) {
        const nlohmann::json body = {{"model", "tessary/ruv"}, {"input", std::move(input)}};
        return QByteArray::fromStdString(body.dump());
    }
    input["model"] = pinnedModel.toStdString();
    return QByteArray::fromStdString(input.dump());
}

SemanticChoice RuvDecisionProvider::choiceFromBody(const QByteArray &body, const QMap<QString, QString> &candidates)
{
    decision_wire::DecisionReply reply;
    try {
        reply = decision_wire::readDecisionReply(body, true);
    } catch (const decision_wire::DecisionReplyUndecodable &error) {
        // Translated here so that callers deal with ModelProviderError and not with the wire
        // format's own exception.
        throw ModelProviderError::invalidResponse(QString::fromLatin1(error.what()));
    }
    if (reply.success == false)
        throwRuvUnavailable();
    // An answer may come wrapped in a "result" or stand at the top level. The checks below apply
    // to whichever holds the decision.
    const decision_wire::DecisionReply &payload = reply.result ? *reply.result : reply;
    // A reply that names no model also differs from the pinned one and is refused, so the model
    // dereferenced below is present.
    if (payload.model != pinnedModel || !payload.answers || payload.answers->isEmpty())
        throwRuvUnavailable();
    std::optional<SemanticChoice> decision = decision_wire::validDecision(payload, *payload.model, candidates);
    if (!decision)
        throwRuvUnavailable();
    return *decision;
}

QCoro::Task<SemanticChoice> RuvDecisionProvider::choose(SemanticChoiceRequest request, std::stop_token stop)
{
    // Copies: the frame must not reach back into the provider once it has suspended.
    const Endpoint endpoint = m_endpoint;
    const QString apiKey = m_apiKey;
    const Options options = m_options;
    // Cancellation is tested before the configuration, so a stopped call with a bad key ends as
    // cancelled and not as an invalid request.
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    if (!ruvConfigurationUsable(apiKey, request))
        throw ModelProviderError::invalidRequest(QStringLiteral("invalid semantic choice configuration"));
    const QByteArray payload = requestBody(endpoint, request);
    if (endpoint.kind == Endpoint::Kind::Cloudflare && !isCloudflareAccountID(endpoint.accountID))
        throw ModelProviderError::invalidRequest(QStringLiteral("invalid Cloudflare account ID"));
    // This build may name no host for the endpoint: then nothing is sent.
    const std::optional<QUrl> url = serviceURL(endpoint, options.origin.value_or(configuredOrigin(endpoint.kind)));
    if (!url)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);

    // The key goes as stored, untrimmed.
    QCoro::Task<CancellablePostReply> posting =
        decision_wire::postDecision(options.network, *url, apiKey, payload, options.transferTimeout, stop);
    const CancellablePostReply reply = co_await posting;
    // A stop that arrives during the transfer wins over the reply, even over a complete and valid
    // one.
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    // Any refusal, 429 included, is the service being unavailable.
    if (reply.status < 200 || reply.status > 299)
        throwRuvUnavailable();
    co_return choiceFromBody(reply.body, request.candidates);
}

} // namespace zelvo
