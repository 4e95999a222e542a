#pragma once

#include "kit/ai_providers/client/semantic_decision_provider.h"
#include "kit/ai_providers/model_provider_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

/// The client of the relay's decision endpoint: one POST of a choice question per call, a strictly validated
/// answer, and every refusal as a `ModelProviderError`. Through its hooks it keeps the quota centre and the AI status
/// up to date. Holds nothing mutable; each call sends its own request.
class ZelvoDecisionProvider final : public SemanticDecisionProvider
{
public:
    /// What the client tells the rest of the system; each runs on the calling thread and is awaited there.
    struct Hooks
    {
        /// After every answered decision (even one whose caller has since cancelled); must not wait.
        std::function<void(const QString &token)> quotaRefresh;
        /// With every provider error.
        std::function<QCoro::Task<void>(const ModelProviderError &error)> quotaNote;
        /// With quota and consent refusals of a call that was not cancelled.
        std::function<QCoro::Task<void>(const ModelProviderError &error)> statusReport;
        /// After every answered decision that was not cancelled.
        std::function<QCoro::Task<void>()> statusSuccess;
    };

    struct Options
    {
        /// The relay's base URL (origin and "/v1"); none reads the configured one.
        std::optional<QString> relayBaseURL;
        /// The longest a decision may take, from sending to the last byte of the answer.
        std::chrono::milliseconds transferTimeout{30'000};
        /// Runs the transfers; must live on the calling thread. A manager of its own per call when absent.
        QNetworkAccessManager *network = nullptr;
    };

    /// Fewest and most candidates a question may have.
    static constexpr int minimumCandidates = 2;
    static constexpr int maximumCandidates = 255;

    ZelvoDecisionProvider(QString token, Hooks hooks, Options options);
    ZelvoDecisionProvider(QString token, Hooks hooks);
    /// With the default hooks.
    explicit ZelvoDecisionProvider(QString token);

    /// The hooks of the application: a post-usage refresh and the refusal corrections of the shared quota centre
    /// for `token`, and the shared AI status under the text capability; each reached on the main thread.
    static Hooks defaultHooks(const QString &token);

    const QString &token() const { return m_token; }

    QCoro::Task<SemanticChoice> choose(SemanticChoiceRequest request, std::stop_token stop = {}) override;

    /// "<origin of the relay>/v1/decisions"; none for an empty or unusable address (not https, and not http to the
    /// local machine; user info, a query or a fragment).
    static std::optional<QUrl> decisionsURL(const QString &relayBaseURL);
    /// The compact JSON question, keys sorted.
    static QByteArray requestBody(const SemanticChoiceRequest &request);
    /// The error of a refused answer (status outside 2xx).
    static ModelProviderError refusalError(int status, const QByteArray &body,
                                           const QList<QPair<QByteArray, QByteArray>> &headers);
    /// The validated choice of a 2xx body; throws `unavailable` for a body without a usable, valid answer.
    static SemanticChoice choiceFromBody(const QByteArray &body, const QMap<QString, QString> &candidates);

private:
    QCoro::Task<SemanticChoice> send(SemanticChoiceRequest request, std::stop_token stop) const;

    QString m_token;
    Hooks m_hooks;
    Options m_options;
};

} // namespace zelvo
