/*
 * Turns a multiple-choice question into JSON, posts it, and turns the answering body back into a
 * checked choice. The caller joins the steps: `decisionInput` builds the question, `postDecision`
 * sends its bytes, `readDecisionReply` decodes the returned body and `validDecision` picks the
 * usable answer. Malformed JSON or a member of the wrong type throws, while a well-formed reply
 * without a fitting answer gives an empty optional. The functions share no state.
 */
#include "kit/ai_providers/client/decision_wire.h"

#include "kit/base/json_nesting.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <memory>
#include <string_view>

namespace zelvo::decision_wire {

namespace {

using nlohmann::json;

[[noreturn]] void throwDecisionWireUndecodable()
{
    throw DecisionReplyUndecodable();
}

/// The text at `key`, or none when absent or null; a value of another type makes the body undecodable.
std::optional<QString> decisionWireOptionalText(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throwDecisionWireUndecodable();
    return QString::fromStdString(it->get<std::string>());
}

// Takes integers and fractions alike, so 1 reads as 1.0, but the string "0.9" makes the body
// undecodable. The range is not checked here.
double decisionWireNumber(const json &value)
{
    if (!value.is_number())
        throwDecisionWireUndecodable();
    return value.get<double>();
}

DecisionAnswer decisionWireAnswer(const json &answer)
{
    if (!answer.is_object())
        throwDecisionWireUndecodable();
    DecisionAnswer decoded;
    const std::optional<QString> type = decisionWireOptionalText(answer, "type");
    const std::optional<QString> choice = decisionWireOptionalText(answer, "choice");
    const auto confidence = answer.find("confidence");
    const auto probabilities = answer.find("probabilities");
    // A null "type" or "choice" counts as missing. The tests against `end()` must come before
    // `probabilities->is_object()`, which dereferences the iterator.
    if (!type || !choice || confidence == answer.end() || probabilities == answer.end() || !probabilities->is_object())
        throwDecisionWireUndecodable();
    decoded.type = *type;
    decoded.choice.choice = *choice;
    decoded.choice.confidence = decisionWireNumber(*confidence);
    for (auto it = probabilities->begin(); it != probabilities->end(); ++it)
        decoded.choice.probabilities.insert(QString::fromStdString(it.key()), decisionWireNumber(it.value()));
    return decoded;
}

// Calls itself for "result", so each nested reply may carry its own "success" and "result". Absent
// or null members stay unset, whereas an empty "answers" object gives an empty map.
DecisionReply decisionWireReply(const json &object, bool envelope)
{
    if (!object.is_object())
        throwDecisionWireUndecodable();
    DecisionReply reply;
    reply.model = decisionWireOptionalText(object, "model");
    const auto answers = object.find("answers");
    if (answers != object.end() && !answers->is_null()) {
        if (!answers->is_object())
            throwDecisionWireUndecodable();
        QMap<QString, DecisionAnswer> decoded;
        for (auto it = answers->begin(); it != answers->end(); ++it)
            decoded.insert(QString::fromStdString(it.key()), decisionWireAnswer(it.value()));
        reply.answers = std::move(decoded);
    }
    // Without the envelope a "success" or "result" of the wrong type cannot fail the reply, since
    // neither is looked at.
    if (!envelope)
        return reply;
    const auto success = object.find("success");
    if (success != object.end() && !success->is_null()) {
        if (!success->is_boolean())
            throwDecisionWireUndecodable();
        reply.success = success->get<bool>();
    }
    const auto result = object.find("result");
    if (result != object.end() && !result->is_null())
        reply.result = std::make_shared<DecisionReply>(decisionWireReply(*result, true));
    return reply;
}

} // namespace

json decisionInput(const SemanticChoiceRequest &request)
{
    // Starts as an object so that an empty candidate map is sent as {} and not as null.
    json criteria = json::object();
    for (auto it = request.candidates.cbegin(); it != request.candidates.cend(); ++it)
        criteria[it.key().toStdString()] = it.value().toStdString();
    // nlohmann's objects keep their keys sorted, and `dump()` writes them without spaces.
    return {
        {"state", request.state.toStdString()},
        {"questions",
         {{"decision",
           {{"type", "choice"}, {"instructions", request.instructions.toStdString()}, {"criteria", criteria}}}}},
    };
}

DecisionReply readDecisionReply(const QByteArray &body, bool envelope)
{
    // The nesting bound also bounds the recursion through "result".
    if (!jsonNestingWithin(std::string_view(body.constData(), std::size_t(body.size()))))
        throwDecisionWireUndecodable();
    // The final `false` turns parse exceptions off: bad JSON comes back as a discarded value and
    // leaves here as `DecisionReplyUndecodable`.
    const json document = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (document.is_discarded())
        throwDecisionWireUndecodable();
    return decisionWireReply(document, envelope);
}

// Looks only at the reply's own answers, not inside `result`; a caller expecting a wrapped answer
// must pass the nested reply.
std::optional<SemanticChoice> validDecision(const DecisionReply &reply, const QString &model,
                                            const QMap<QString, QString> &candidates)
{
    if (!reply.answers)
        return std::nullopt;
    const auto decision = reply.answers->constFind(QStringLiteral("decision"));
    if (decision == reply.answers->cend() || decision->type != QLatin1String("choice"))
        return std::nullopt;
    SemanticChoice choice = decision->choice;
    // The name comes from the caller, not from `reply.model`, and is set before `isValid` sees the
    // choice.
    choice.model = model;
    if (!choice.isValid(candidates))
        return std::nullopt;
    return choice;
}

QCoro::Task<CancellablePostReply> postDecision(QNetworkAccessManager *network, QUrl url, QString bearerKey,
                                               QByteArray payload, std::chrono::milliseconds timeout,
                                               std::stop_token stop)
{
    // Bounds the total time, which the transfer timeout below does not, as that restarts with
    // progress. With 10 s, a byte every 5 s never trips the transfer timeout, but this deadline
    // still ends the post at 10 s.
    const QDeadlineTimer deadline(timeout);
    QNetworkRequest httpRequest(url);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    httpRequest.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + bearerKey.toUtf8());
    httpRequest.setTransferTimeout(int(timeout.count()));
    // Keeps the bearer key from following a redirect to another scheme, host or port.
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Lives in the coroutine's frame, so the manager outlasts the transfer awaited below. A
    // manager passed in must be kept alive by the caller.
    std::unique_ptr<QNetworkAccessManager> ownNetwork;
    if (!network) {
        ownNetwork = std::make_unique<QNetworkAccessManager>();
        network = ownNetwork.get();
    }
    QCoro::Task<CancellablePostReply> posting = postCancellable(network, httpRequest, payload, stop, {}, {}, deadline);
    co_return co_await posting;
}

} // namespace zelvo::decision_wire
