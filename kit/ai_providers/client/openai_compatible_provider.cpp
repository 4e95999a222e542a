/*
 * Sends one chat request to an OpenAI-compatible endpoint and returns the text of the first
 * choice. A call builds the JSON body, adjusts it by what earlier calls learned about the endpoint
 * and model, posts it, and resends with fewer members when the reply rejects the temperature or
 * the reasoning fields. Only a resend that succeeds is remembered, in two mutex-guarded sets
 * shared by all providers of the process. The final reply then passes through a strict parser that
 * either gives the content or throws a ModelProviderError.
 */
#include "kit/ai_providers/client/openai_compatible_provider.h"

#include "kit/ai_providers/client/cancellable_post.h"

#include "kit/ai_providers/model_known_endpoint.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/ai_providers/relay_error_code.h"
#include "kit/base/log.h"
#include "kit/base/json_nesting.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <memory>

namespace zelvo {

// Named rather than anonymous: the coroutine frame below holds these types.
namespace openai_provider_detail {

/// Endpoint and model pairs (and triples with a wire profile) that rejected a member: process-wide, only growing.
class ProviderCompatibilityMemory
{
public:
    bool contains(const QString &key) const
    {
        const QMutexLocker locker(&m_mutex);
        return m_unsupported.contains(key);
    }
    void insert(const QString &key)
    {
        const QMutexLocker locker(&m_mutex);
        m_unsupported.insert(key);
    }
    void clear()
    {
        const QMutexLocker locker(&m_mutex);
        m_unsupported.clear();
    }

private:
    // Providers on different threads share these sets, so each access takes the lock; it is
    // mutable because contains is const.
    mutable QMutex m_mutex;
    QSet<QString> m_unsupported;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe. The two memories are kept apart so that a rejected temperature does not also switch
// off the reasoning fields.
ProviderCompatibilityMemory &temperatureCompatibilityMemory()
{
    static ProviderCompatibilityMemory memory;
    return memory;
}

ProviderCompatibilityMemory &reasoningCompatibilityMemory()
{
    static ProviderCompatibilityMemory memory;
    return memory;
}

QString compatibilityKey(std::initializer_list<QString> parts)
{
    // A separator that neither a URL nor a model name holds.
    return QStringList(parts).join(QChar(0x1f));
}

const QString kTemperatureKey = QStringLiteral("temperature");

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

/// 400 or 422 with a UTF-8 body that names one of the keys (any letter case).
bool rejectsMembers(const CancellablePostReply &reply, const QStringList &keys)
{
    // Other statuses are left to the parser, so a 500 whose body happens to mention a key causes
    // no resend.
    if (reply.status != 400 && reply.status != 422)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(reply.body);
    if (decoder.hasError())
        return false;
    for (const QString &key : keys) {
        if (text.contains(key, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The order of the checks decides which error the caller sees. A relay refusal comes before the
// plain status, 429 before the other failures, and the body is parsed only for a 2xx reply.
QString parseProviderContent(const CancellablePostReply &reply, std::optional<ModelKnownEndpoint> endpoint)
{
    if (endpoint == ModelKnownEndpoint::Zelvo) {
        if (std::optional<ModelProviderError> refusal =
                ZelvoRelayErrorMapping::error(zelvoRelayErrorCode(reply.body, reply.headers), reply.status))
            throw *refusal;
    }
    if (reply.status == 429)
        throw ModelProviderError::of(ModelProviderError::Case::RateLimited);
    if (!isSuccessStatus(reply.status))
        throw ModelProviderError::network(ModelProviderError::httpFailureDetail(reply.status, reply.body));
    // Nesting is measured on the raw bytes before the JSON parser runs, so a reply that is too
    // deep is refused without being parsed.
    if (!jsonNestingWithin(std::string_view(reply.body.constData(), std::size_t(reply.body.size()))))
        throw ModelProviderError::invalidResponse(jsonNestingRefusal());
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    const QJsonValue first = choices.toArray().first();
    // The whole chain can be read before anything is checked: Qt gives an undefined value for a
    // missing member or an empty array, and that converts to an empty object. The condition below
    // then tests each level.
    const QJsonValue content = first.toObject().value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    if (!document.isObject() || !choices.isArray() || choices.toArray().isEmpty() || !first.isObject()
        || !first.toObject().value(QLatin1String("message")).isObject() || !content.isString()) {
        // The reply text goes into the error as its detail, or an empty text when the body is not
        // valid UTF-8.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(reply.body);
        if (decoder.hasError())
            text.clear();
        throw ModelProviderError::invalidResponse(text);
    }
    if (endpoint == ModelKnownEndpoint::Groq)
        return OpenAICompatibleProvider::groqVisibleContent(content.toString());
    return content.toString();
}

// The messages are fixed texts, so no address, model name or reply body gets into the log.
void logProviderRetry(bool temperature)
{
    if (temperature)
        qCInfo(lcModelProvider, "Provider rejected temperature; retrying once without it");
    else
        qCInfo(lcModelProvider, "Provider rejected injected reasoning fields; retrying once without them");
}

void logProviderRemembered(bool temperature)
{
    if (temperature)
        qCInfo(lcModelProvider, "Remembered temperature incompatibility for this baseURL/model combination");
    else
        qCInfo(lcModelProvider, "Remembered reasoning incompatibility for this endpoint/model/wire profile");
}

} // namespace openai_provider_detail

using namespace openai_provider_detail;

OpenAICompatibleProvider::OpenAICompatibleProvider(QString baseURL, QString apiKey, QString model,
                                                   ModelReasoningProfile reasoningProfile, Options options)
    : m_baseURL(std::move(baseURL)), m_apiKey(std::move(apiKey)), m_model(std::move(model)),
      m_reasoningProfile(reasoningProfile), m_options(std::move(options))
{
}

OpenAICompatibleProvider::OpenAICompatibleProvider(QString baseURL, QString apiKey, QString model,
                                                   ModelReasoningProfile reasoningProfile)
    : OpenAICompatibleProvider(std::move(baseURL), std::move(apiKey), std::move(model), reasoningProfile, Options{})
{
}

bool OpenAICompatibleProvider::isAvailable() const
{
    return !m_baseURL.isEmpty() && !m_apiKey.isEmpty() && !m_model.isEmpty();
}

// Called before a request is built, so a base URL refused here means that the key is not sent at
// all; complete reports it as not configured.
std::optional<QUrl> OpenAICompatibleProvider::chatCompletionsURL(const QString &baseURL)
{
    const QUrl base(baseURL, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment())
        return std::nullopt;
    const QString scheme = base.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(base.host())))
        return std::nullopt;
    // Plain text joining is correct only because a query or fragment was refused above; otherwise
    // the path would land behind it. A base ending in /v1 and one ending in /v1/ both give
    // /v1/chat/completions.
    const QString text = baseURL + (baseURL.endsWith(QLatin1Char('/')) ? QLatin1String("chat/completions")
                                                                       : QLatin1String("/chat/completions"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    url.setUserInfo({});
    return url;
}

QJsonObject OpenAICompatibleProvider::makeRequestBody(const QString &model, const ModelRequest &request)
{
    // Without images the user content stays a plain string; with images it becomes an array
    // holding the text part first and then the images in their given order.
    QJsonValue userContent = request.user();
    if (!request.images().isEmpty()) {
        QJsonArray parts{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                     {QStringLiteral("text"), request.user()}}};
        for (const QByteArray &image : request.images()) {
            // The bytes are not inspected and are labelled as JPEG, so callers have to supply JPEG
            // data.
            const QString url = QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(image.toBase64());
            parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                     {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), url}}}});
        }
        userContent = parts;
    }
    QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"), request.system()}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), userContent}}}},
    };
    if (request.temperature())
        body.insert(kTemperatureKey, *request.temperature());
    // The schema only switches on JSON output; its content is not put into the body here, so the
    // prompt has to describe the wanted shape.
    if (request.jsonSchema())
        body.insert(QStringLiteral("response_format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}});
    return body;
}

// Strips reasoning blocks from the front only, in any number and any letter case; a block after
// visible text stays. For "<think>a</think>", two line feeds and "Hi", the closing tag is found at
// index 8, the rest starts at 16, and the two line feeds are dropped, leaving "Hi".
QString OpenAICompatibleProvider::groqVisibleContent(const QString &content)
{
    static const QString open = QStringLiteral("<think>");
    static const QString close = QStringLiteral("</think>");
    QStringView rest(content);
    bool removed = false;
    for (;;) {
        qsizetype start = 0;
        while (start < rest.size() && (rest[start] == u' ' || rest[start] == u'\t' || rest[start] == u'\n'
                                       || rest[start] == u'\r'))
            ++start;
        // Whitespace is skipped only to look for the next block; rest itself is not shortened, so
        // spaces before the visible text survive.
        if (!rest.mid(start).startsWith(open, Qt::CaseInsensitive))
            break;
        const qsizetype end = rest.indexOf(close, start + open.size(), Qt::CaseInsensitive);
        // Without a closing tag there is no telling reasoning from answer, so the call fails
        // instead of showing either.
        if (end < 0)
            throw ModelProviderError::responseDefect(ResponseDefect::UnterminatedReasoningBlock);
        rest = rest.mid(end + close.size());
        removed = true;
    }
    // A reply without a block is returned exactly as received, leading line breaks included.
    if (!removed)
        return content;
    // Line feeds and carriage returns one by one; a CR LF pair counts as one character that is neither, so it
    // stays (as the grapheme-wise reading does).
    while (!rest.isEmpty()) {
        const bool crlf = rest.startsWith(u"\r\n");
        if (crlf || (rest[0] != u'\n' && rest[0] != u'\r'))
            break;
        rest = rest.mid(1);
    }
    return rest.toString();
}

void OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting()
{
    temperatureCompatibilityMemory().clear();
    reasoningCompatibilityMemory().clear();
}

QCoro::Task<QString> OpenAICompatibleProvider::complete(ModelRequest request, CommitCallback onRequestCommitted,
                                                        std::stop_token stop)
{
    // Copies: the frame must not reach back into the provider once it has suspended.
    const QString apiKey = m_apiKey;
    const QString model = m_model;
    const Options options = m_options;
    // One deadline for the whole call, resends included.
    const QDeadlineTimer deadline(options.transferTimeout);
    if (!isAvailable())
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    const std::optional<QUrl> url = chatCompletionsURL(m_baseURL);
    if (!url)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    // Used only in the memory keys, so that spellings which normalise alike share what was
    // learned; the request itself goes to the URL built above.
    const QString normalizedBase = ModelEndpointIdentity::normalize(m_baseURL);

    // The body, with what the memories and the preset say.
    QJsonObject body = makeRequestBody(model, request);
    const QString temperatureMemoryKey = compatibilityKey({normalizedBase, model});
    if (temperatureCompatibilityMemory().contains(temperatureMemoryKey))
        body.remove(kTemperatureKey);
    const std::optional<ModelKnownEndpoint> endpoint =
        options.knownEndpoint ? options.knownEndpoint : matchModelKnownEndpoint(m_baseURL);
    const ModelReasoningInjection injection = ModelReasoningAdapter::injection(
        endpoint, model, modelReasoningMode(m_reasoningProfile, request.reasoningIntent()));
    // The wire profile is part of this key, so a rejection of one set of reasoning fields does not
    // hold back a different set for the same model.
    const QString reasoningMemoryKey = compatibilityKey({normalizedBase, model, injection.wireProfile});
    const QStringList injectedKeys = injection.fields.keys();
    if (!injection.fields.isEmpty() && !reasoningCompatibilityMemory().contains(reasoningMemoryKey)) {
        for (auto it = injection.fields.begin(); it != injection.fields.end(); ++it)
            body.insert(it.key(), it.value());
    }
    // Infinity and NaN have no JSON form, and Qt would write them as null without an error. A
    // temperature already removed by the memory is not checked.
    if (body.contains(kTemperatureKey) && !std::isfinite(body.value(kTemperatureKey).toDouble()))
        throw ModelProviderError::invalidRequest(QStringLiteral("请求体无法编码为 JSON（如非有限的 temperature）"));

    // The HTTP request, the same for every attempt but its body.
    QNetworkRequest httpRequest(*url);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    httpRequest.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
    // The feature tag is a relay header, so other endpoints are not told which feature makes the
    // call.
    if (endpoint == ModelKnownEndpoint::Zelvo && request.featureTag())
        httpRequest.setRawHeader("X-Zelvo-Feature", modelFeatureTagRawValue(*request.featureTag()).toUtf8());
    httpRequest.setTransferTimeout(int(options.transferTimeout.count()));
    // The request carries the key in a header, and this policy keeps a redirect from taking it to
    // another origin.
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Held in the coroutine frame, so a manager made for this call lives across the suspensions
    // until the transfers are over.
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    QNetworkAccessManager *network = options.network;
    if (!network) {
        ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = ownNetwork.get();
    }

    bool temperatureDropped = false;
    bool reasoningDropped = false;
    CommitCallback commit = std::move(onRequestCommitted);
    // Makes at most three posts, as each flag allows one resend. Say the first reply is a 400
    // naming temperature, the second a 422 naming a reasoning field, and the third a 200: both
    // members were dropped in turn, and both rejections are then remembered.
    for (;;) {
        const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // The exchange hands the commit callback to the first attempt and leaves it empty for the
        // resends, so one call does not report its commit again. The stop token and the deadline
        // go to every attempt.
        QCoro::Task<CancellablePostReply> attempt =
            postCancellable(network, httpRequest, payload, stop, options.beforeTransportStart, std::exchange(commit, {}),
                            deadline);
        const CancellablePostReply reply = co_await std::move(attempt);
        // Temperature is tried first and alone: when a reply names both it and a reasoning field,
        // the fields stay until a later reply rejects them.
        if (!temperatureDropped && body.contains(kTemperatureKey) && rejectsMembers(reply, {kTemperatureKey})) {
            body.remove(kTemperatureKey);
            logProviderRetry(true);
            temperatureDropped = true;
            continue;
        }
        // The body is asked, not the injection, because the memory may have kept the fields out;
        // there would then be nothing to remove and a resend would be the same request.
        const bool anyInjectedPresent =
            std::any_of(injectedKeys.begin(), injectedKeys.end(), [&](const QString &key) { return body.contains(key); });
        if (!reasoningDropped && anyInjectedPresent && rejectsMembers(reply, injectedKeys)) {
            // All injected fields go together, even if the reply names just one, since they form
            // one profile and are remembered as one.
            for (const QString &key : injectedKeys)
                body.remove(key);
            logProviderRetry(false);
            reasoningDropped = true;
            continue;
        }
        // A rejection is stored only once the reduced request has succeeded. If the resend fails
        // too, the dropped member was not proven to be the cause, and the next call sends it
        // again.
        if (isSuccessStatus(reply.status)) {
            if (temperatureDropped) {
                temperatureCompatibilityMemory().insert(temperatureMemoryKey);
                logProviderRemembered(true);
            }
            if (reasoningDropped) {
                reasoningCompatibilityMemory().insert(reasoningMemoryKey);
                logProviderRemembered(false);
            }
        }
        co_return parseProviderContent(reply, endpoint);
    }
}

} // namespace zelvo
