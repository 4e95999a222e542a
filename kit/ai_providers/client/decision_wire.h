#pragma once

// The JSON shapes shared by the decision services' clients: the question they are sent and the reply they answer
// with. Only the clients' sources include this header.

#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/semantic_choice.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <chrono>
#include <optional>
#include <stop_token>

namespace zelvo::decision_wire {

/// A reply body that is not a decision reply: not JSON, nested too deep, or a named member of the wrong type.
class DecisionReplyUndecodable final : public std::exception
{
public:
    const char *what() const noexcept override { return "the reply is not a decision reply"; }
};

/// One entry of "answers": all four members required; `choice.model` is left empty (the reply names it).
struct DecisionAnswer
{
    QString type;
    SemanticChoice choice;
};

/// A reply object; members not named here are ignored.
struct DecisionReply
{
    std::optional<bool> success;
    /// The nested reply that a wrapping endpoint puts its answer in.
    std::shared_ptr<DecisionReply> result;
    std::optional<QString> model;
    std::optional<QMap<QString, DecisionAnswer>> answers;
};

/// {"state", "questions": {"decision": {"type": "choice", "instructions", "criteria": candidates}}}.
nlohmann::json decisionInput(const SemanticChoiceRequest &request);

/// Reads a reply body; `envelope` also reads "success" and "result" (ignored otherwise). Every answer must decode,
/// not only "decision". Throws `DecisionReplyUndecodable`.
DecisionReply readDecisionReply(const QByteArray &body, bool envelope);

/// The "decision" answer of `reply` with `model`, when it is there, of type "choice", and valid for `candidates`.
std::optional<SemanticChoice> validDecision(const DecisionReply &reply, const QString &model,
                                            const QMap<QString, QString> &candidates);

/// POSTs a JSON question with the key as bearer token, on `network` or on a manager of its own when that is null;
/// `timeout` bounds the whole transfer, a reply that trickles in included. Fails as `postCancellable` does.
QCoro::Task<CancellablePostReply> postDecision(QNetworkAccessManager *network, QUrl url, QString bearerKey,
                                               QByteArray payload, std::chrono::milliseconds timeout,
                                               std::stop_token stop);

} // namespace zelvo::decision_wire
