#include "kit/ai_providers/client/zelvo_decision_provider.h"

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/ai_providers/relay_error_code.h"
#include "kit/base/json_nesting.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include <memory>

namespace zelvo {

// Named rather than anonymous: the coroutine frames below hold these types.
namespace zelvo_decision_detail {

using nlohmann::json;

[[noreturn]] void throwDecisionUnavailable()
{
    throw ModelProviderError::of(ModelProviderError::Case::Unavailable);
}

/// The text at `key`, or none when absent; a value of another type makes the body undecodable.
std::optional<QString> decisionOptionalText(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throwDecisionUnavailable();
    return QString::fromStdString(it->get<std::string>());
}

QString decisionRequiredText(const json &object, const char *key)
{
    const std::optional<QString> text = decisionOptionalText(object, key);
    if (!text)
        throwDecisionUnavailable();
    return *text;
}

double decisionRequiredNumber(const json &value)
{
    if (!value.is_number())
        throwDecisionUnavailable();
    return value.get<double>();
}

/// One entry of "answers", all four members required and typed.
SemanticChoice decodeDecisionAnswer(const json &answer, QString *type)
{
    if (!answer.is_object())
        throwDecisionUnavailable();
    SemanticChoice choice;
    *type = decisionRequiredText(answer, "type");
    choice.choice = decisionRequiredText(answer, "choice");
    const auto confidence = answer.find("confidence");
    const auto probabilities = answer.find("probabilities");
    if (confidence == answer.end() || probabilities == answer.end() || !probabilities->is_object())
        throwDecisionUnavailable();
    choice.confidence = decisionRequiredNumber(*confidence);
    for (auto it = probabilities->begin(); it != probabilities->end(); ++it)
        choice.probabilities.insert(QString::fromStdString(it.key()), decisionRequiredNumber(it.value()));
    return choice;
}

bool decisionIsReportedToStatus(const ModelProviderError &error)
{
    switch (error.errorCase()) {
    case ModelProviderError::Case::BuiltinQuotaExhausted:
    case ModelProviderError::Case::BuiltinPoolExhausted:
    case ModelProviderError::Case::BuiltinTopupRequired:
    case ModelProviderError::Case::BuiltinConsentDeclined:
        return true;
    default:
        return false;
    }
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
    hooks.quotaNote = [token](const ModelProviderError &error) {
        return MainThreadHop::run([token, error] { BuiltinAIQuotaCenter::shared().note(error, token); });
    };
    hooks.statusReport = [](const ModelProviderError &error) {
        return MainThreadHop::run(
            [error] { AIStatusCenter::shared()->reportFailure(ReportingProvider::describe(error), AICapability::Text); });
    };
    hooks.statusSuccess = [] {
        return MainThreadHop::run([] { AIStatusCenter::shared()->reportSuccess(AICapability::Text); });
    };
    return hooks;
}

std::optional<QUrl> ZelvoDecisionProvider::decisionsURL(const QString &relayBaseURL)
{
    if (relayBaseURL.trimmed().isEmpty())
        return std::nullopt;
    const QUrl base(relayBaseURL.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery()
        || base.hasFragment())
        return std::nullopt;
    const QString scheme = base.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(base.host())))
        return std::nullopt;
    QUrl url;
    url.setScheme(scheme);
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(QStringLiteral("/v1/decisions"));
    return url;
}

QByteArray ZelvoDecisionProvider::requestBody(const SemanticChoiceRequest &request)
{
    json criteria = json::object();
    for (auto it = request.candidates.cbegin(); it != request.candidates.cend(); ++it)
        criteria[it.key().toStdString()] = it.value().toStdString();
    // nlohmann's objects keep their keys sorted, and `dump()` writes them without spaces.
    const json body = {
        {"state", request.state.toStdString()},
        {"questions",
         {{"decision",
           {{"type", "choice"}, {"instructions", request.instructions.toStdString()}, {"criteria", criteria}}}}},
    };
    return QByteArray::fromStdString(body.dump());
}

ModelProviderError ZelvoDecisionProvider::refusalError(int status, const QByteArray &body,
                                                        const QList<QPair<QByteArray, QByteArray>> &headers)
{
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
    if (!jsonNestingWithin(std::string_view(body.constData(), std::size_t(body.size()))))
        throwDecisionUnavailable();
    const json document = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throwDecisionUnavailable();
    const std::optional<QString> model = decisionOptionalText(document, "model");
    std::optional<SemanticChoice> decision;
    QString decisionType;
    const auto answers = document.find("answers");
    if (answers != document.end() && !answers->is_null()) {
        if (!answers->is_object())
            throwDecisionUnavailable();
        // Every answer must decode, as the whole body is read at once; only "decision" is used.
        for (auto it = answers->begin(); it != answers->end(); ++it) {
            QString type;
            SemanticChoice answer = decodeDecisionAnswer(it.value(), &type);
            if (it.key() == "decision") {
                decision = std::move(answer);
                decisionType = type;
            }
        }
    }
    if (!model || model->isEmpty() || !decision || decisionType != QLatin1String("choice"))
        throwDecisionUnavailable();
    decision->model = *model;
    if (!decision->isValid(candidates))
        throwDecisionUnavailable();
    return *decision;
}

QCoro::Task<SemanticChoice> ZelvoDecisionProvider::choose(SemanticChoiceRequest request, std::stop_token stop)
{
    // Copies: the frame must not reach back into the provider once it has suspended.
    const QString token = m_token;
    const Hooks hooks = m_hooks;
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    if (token.isEmpty())
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    const qsizetype count = request.candidates.size();
    if (count < minimumCandidates || count > maximumCandidates || request.candidates.contains(QString()))
        throw ModelProviderError::invalidRequest(QStringLiteral("invalid semantic choice configuration"));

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
        if (!stop.stop_requested() && hooks.statusSuccess) {
            QCoro::Task<void> reported = hooks.statusSuccess();
            co_await reported;
        }
        co_return *answer;
    }
    Q_ASSERT(failure);
    if (hooks.quotaNote) {
        QCoro::Task<void> noted = hooks.quotaNote(*failure);
        co_await noted;
    }
    if (decisionIsReportedToStatus(*failure) && !stop.stop_requested() && hooks.statusReport) {
        QCoro::Task<void> reported = hooks.statusReport(*failure);
        co_await reported;
    }
    throw *failure;
}

QCoro::Task<SemanticChoice> ZelvoDecisionProvider::send(SemanticChoiceRequest request, std::stop_token stop) const
{
    const Options options = m_options;
    const QString token = m_token;
    // The time-out bounds the whole call, a reply that trickles in included, not only a silent transfer.
    const QDeadlineTimer deadline(options.transferTimeout);
    const std::optional<QUrl> url = decisionsURL(options.relayBaseURL.value_or(relayBaseURL()));
    if (!url)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    const QByteArray payload = requestBody(request);

    QNetworkRequest httpRequest(*url);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    httpRequest.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    httpRequest.setTransferTimeout(int(options.transferTimeout.count()));
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    QNetworkAccessManager *network = options.network;
    if (!network) {
        ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = ownNetwork.get();
    }
    QCoro::Task<CancellablePostReply> posting = postCancellable(network, httpRequest, payload, stop, {}, {}, deadline);
    const CancellablePostReply reply = co_await posting;
    if (stop.stop_requested())
        throw ModelRequestCancelled();
    if (reply.status < 200 || reply.status > 299)
        throw refusalError(reply.status, reply.body, reply.headers);
    co_return choiceFromBody(reply.body, request.candidates);
}

} // namespace zelvo
