#pragma once

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_known_endpoint.h"

#include <QJsonObject>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace zelvo {

/// The client of an OpenAI-compatible chat-completions endpoint: one POST, the whole reply, no streaming.
///
/// It adds the reasoning members of the matched preset, resends at most once without the temperature and at most once
/// without the reasoning members when the endpoint rejects them, and remembers such rejections for the rest of the
/// process. A key is only ever sent over https, or over http to the local machine; redirects are followed only within
/// the same origin. `complete` runs on the calling thread's event loop (a worker thread's, never the GUI thread's).
class OpenAICompatibleProvider final : public ModelProvider
{
public:
    struct Options
    {
        /// The time-out of a call, all its attempts together: one still running this long after it began (stalled,
        /// trickling or never ending) fails with `network` ("The request timed out.").
        std::chrono::milliseconds transferTimeout{60'000};
        /// Runs the transfers; must live on the calling thread. A manager of its own per call when absent.
        QNetworkAccessManager *network = nullptr;
        /// Invoked before each transfer is started.
        std::function<void()> beforeTransportStart;
        /// The preset the base URL stands for when its owner knows it (the relay provider, whose address may be
        /// given to it); matched from the base URL when absent.
        std::optional<ModelKnownEndpoint> knownEndpoint;
    };

    OpenAICompatibleProvider(QString baseURL, QString apiKey, QString model, ModelReasoningProfile reasoningProfile,
                             Options options);
    OpenAICompatibleProvider(QString baseURL, QString apiKey, QString model, ModelReasoningProfile reasoningProfile);

    const QString &baseURL() const { return m_baseURL; }
    const QString &model() const { return m_model; }
    ModelReasoningProfile reasoningProfile() const { return m_reasoningProfile; }

    /// Base URL, key and model all non-empty (no trimming).
    bool isAvailable() const override;
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override;

    /// The chat-completions URL of a base URL, or none when a key may not go there: not http(s), no host, a query
    /// or fragment, or plain http to a host other than the local machine. User info is dropped.
    static std::optional<QUrl> chatCompletionsURL(const QString &baseURL);
    /// The body for a model and a request (before compatibility memories and reasoning members).
    static QJsonObject makeRequestBody(const QString &model, const ModelRequest &request);
    /// A Groq reply without its leading reasoning blocks; throws `responseDefect(unterminatedReasoningBlock)`.
    static QString groqVisibleContent(const QString &content);

    /// Forgets every remembered rejection (tests only: the memories are process-wide).
    static void forgetCompatibilityMemoriesForTesting();

private:
    QString m_baseURL;
    QString m_apiKey;
    QString m_model;
    ModelReasoningProfile m_reasoningProfile;
    Options m_options;
};

} // namespace zelvo
