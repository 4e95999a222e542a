#pragma once

#include "kit/ai_providers/client/semantic_decision_provider.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

/// The client of the Ruv decision service, pinned to one model, at the vendor's endpoint or through a Cloudflare
/// account's inference endpoint. One POST per call; the answer is taken only when it is well formed and valid.
/// Holds nothing mutable. The key is sent only in the Authorization header and never logged.
class RuvDecisionProvider final : public SemanticDecisionProvider
{
public:
    /// Where the service is asked.
    struct Endpoint
    {
        enum class Kind { Tessary, Cloudflare };
        Kind kind = Kind::Tessary;
        /// The Cloudflare account; empty for the vendor's endpoint.
        QString accountID;

        static Endpoint tessary() { return {}; }
        static Endpoint cloudflare(QString accountID) { return {Kind::Cloudflare, std::move(accountID)}; }

        friend bool operator==(const Endpoint &, const Endpoint &) = default;
    };

    struct Options
    {
        /// The origin of the endpoint's host; none reads the configured one (`configuredOrigin`).
        std::optional<QString> origin;
        /// The longest a decision may take, from sending to the last byte of the answer.
        std::chrono::milliseconds transferTimeout{12'000};
        /// Runs the transfers; must live on the calling thread. A manager of its own per call when absent.
        QNetworkAccessManager *network = nullptr;
    };

    /// The only model whose answers are taken.
    static const QString pinnedModel;

    RuvDecisionProvider(Endpoint endpoint, QString apiKey, Options options);
    RuvDecisionProvider(Endpoint endpoint, QString apiKey);

    const Endpoint &endpoint() const { return m_endpoint; }
    const QString &apiKey() const { return m_apiKey; }

    QCoro::Task<SemanticChoice> choose(SemanticChoiceRequest request, std::stop_token stop = {}) override;

    /// The host of an endpoint kind: the build constant ZELVO_RUV_TESSARY_BASE_URL or ZELVO_RUV_CLOUDFLARE_BASE_URL
    /// (empty unless the build sets one), overridden by the environment variable of that name; an origin over https,
    /// or http to a loopback host. Empty when none is set or the one set is refused.
    static QString configuredOrigin(Endpoint::Kind kind);
    /// The origin followed by the endpoint's path; none for an empty or unusable origin.
    static std::optional<QUrl> serviceURL(const Endpoint &endpoint, const QString &origin);
    /// Exactly 32 hexadecimal digits, full-width forms included.
    static bool isCloudflareAccountID(const QString &text);
    /// The JSON body for the endpoint, keys sorted.
    static QByteArray requestBody(const Endpoint &endpoint, const SemanticChoiceRequest &request);
    /// The validated choice of a 2xx body: `unavailable` for a refusal or an unusable answer, `invalidResponse` for a
    /// body that is no decision reply.
    static SemanticChoice choiceFromBody(const QByteArray &body, const QMap<QString, QString> &candidates);

private:
    Endpoint m_endpoint;
    QString m_apiKey;
    Options m_options;
};

} // namespace zelvo
