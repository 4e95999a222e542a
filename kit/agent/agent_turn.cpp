/*
 * Turns the raw text of a model reply into a typed turn or throws a StrictJsonError. Decoding cuts
 * the JSON out of the text, parses it, and branches on the single key of each level: first tool
 * call or final, then the kind of ending. The readers pass a growing path down, so that an error
 * can say where it arose. The check of an invoke's parameters and scope runs only in decode, after
 * the whole turn is built; a caller that uses fromJson directly has to make that check itself.
 */
#include "kit/agent/agent_turn.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zelvo {

namespace {

using nlohmann::json;
using Kind = StrictJsonError::Kind;

// Runs before keys are examined, so a string or an array is reported as a type mismatch at its own
// path and not as a missing key.
void turnJsonExpectObject(const json &value, const QString &path)
{
    if (!value.is_object()) {
        throw StrictJsonError(Kind::TypeMismatch, path,
                              QStringLiteral("expected an object, found %1")
                                  .arg(QString::fromLatin1(value.type_name())));
    }
}

// The returned reference points into the given object and is valid only while that object lives. A
// missing key is reported at the path of the enclosing object, whereas a member of the wrong type
// is reported at the member's own path.
const json &turnJsonMember(const json &object, const char *key, const QString &path)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        throw StrictJsonError(Kind::KeyNotFound, path,
                              QStringLiteral("no value for key \"%1\"").arg(QString::fromLatin1(key)));
    }
    return *found;
}

QString turnJsonString(const json &object, const char *key, const QString &path)
{
    const json &member = turnJsonMember(object, key, path);
    if (!member.is_string()) {
        throw StrictJsonError(Kind::TypeMismatch, StrictJsonShapes::childPath(path, key),
                              QStringLiteral("expected a string, found %1")
                                  .arg(QString::fromLatin1(member.type_name())));
    }
    return QString::fromStdString(member.get<std::string>());
}

AgentTurn turnJsonToolCall(const json &payload, const QString &path)
{
    turnJsonExpectObject(payload, path);
    // Unknown keys are refused before the members are read, so an otherwise correct call with one
    // additional key still fails.
    StrictJsonShapes::rejectExtraKeys(StrictJsonShapes::objectKeys(payload), {"toolId", "params"},
                                      QStringLiteral("tool_call"), path);
    QString toolId = turnJsonString(payload, "toolId", path);
    ToolParams params{JSONValue::fromJson(turnJsonMember(payload, "params", path),
                                          StrictJsonShapes::childPath(path, "params"))};
    // The lookup above only proves that the member exists. Testing the converted value here
    // rejects an array such as [1] and upholds the rule that a tool call's parameters are an
    // object.
    if (!params.json.objectValue())
        throw StrictJsonError(Kind::DataCorrupted, path, QStringLiteral("tool_call.params 须是 JSON 对象"));
    return AgentTurn::toolCall(std::move(toolId), std::move(params));
}

FinalTurn turnJsonAnswer(const json &payload, const QString &path)
{
    turnJsonExpectObject(payload, path);
    StrictJsonShapes::rejectExtraKeys(StrictJsonShapes::objectKeys(payload), {"message"}, QStringLiteral("answer"),
                                      path);
    // QString::trimmed takes white space and line breaks off both ends.
    QString message = turnJsonString(payload, "message", path).trimmed();
    // The test follows the trimming, so a message of spaces and line breaks fails as empty, while
    // " ok\n" is stored as "ok".
    if (message.isEmpty())
        throw StrictJsonError(Kind::DataCorrupted, path, QStringLiteral("answer.message 不得为空（含纯空白）"));
    return FinalTurn::answer(std::move(message));
}

FinalTurn turnJsonFinal(const json &value, const QString &path)
{
    turnJsonExpectObject(value, path);
    const std::string key = StrictJsonShapes::singleDiscriminant(value, QStringLiteral("final"), path);
    if (key == "answer")
        return turnJsonAnswer(value.at(key), StrictJsonShapes::childPath(path, key));
    // These two cases hand over the whole one-key object with its unextended path, because the
    // decision reader needs the key itself. The answer branch instead passes only the payload.
    if (key == "invoke" || key == "unsupported")
        return FinalTurn::decision(RouterDecision::fromJson(value, path));
    throw StrictJsonError(Kind::DataCorrupted, path,
                          QStringLiteral("final 未知分支 ") + QString::fromStdString(key)
                              + QStringLiteral("（期望 invoke/answer/unsupported）"));
}

/// Where a decision's predicate scope meets the admissibility rule: a degenerate predicate would widen the command
/// to files the instruction never named.
bool turnScopeIsAdmissible(const ScopeSpec &scope)
{
    // The pointer is null for the current selection and the whole space, which therefore pass:
    // only a predicate can be degenerate.
    const FilePredicate *predicate = std::get_if<FilePredicate>(&scope.value);
    return !predicate || predicate->isRouterAdmissible();
}

/// The final `invoke` must carry an object of parameters and a scope that cannot widen the command.
void turnRequireDecisionShape(const AgentTurn &turn)
{
    // Each step yields null when the turn is of another case, so a tool call, an answer or a
    // decision without an invoke leaves early with nothing to check.
    const FinalTurn *ending = turn.finalValue();
    const RouterDecision *decision = ending ? ending->decisionValue() : nullptr;
    const RouterDecision::Invoke *call = decision ? decision->invokeValue() : nullptr;
    if (!call)
        return;
    if (!call->params.json.objectValue() || !turnScopeIsAdmissible(call->scope)) {
        throw StrictJsonError(Kind::DataCorrupted, QString(),
                              QStringLiteral("final 决策形状不合（params 非对象 / 退化谓词）"));
    }
}

} // namespace

AgentTurn AgentTurn::fromJson(const json &value, const QString &path)
{
    // Bounds the depth before the readers below descend into the value, since it may come from a
    // parser that sets no limit.
    StrictJsonShapes::requireNestingWithin(value, path);
    turnJsonExpectObject(value, path);
    const std::string key = StrictJsonShapes::singleDiscriminant(value, QStringLiteral("AgentTurn"), path);
    const QString at = StrictJsonShapes::childPath(path, key);
    if (key == "tool_call")
        return turnJsonToolCall(value.at(key), at);
    if (key == "final")
        return finalTurn(turnJsonFinal(value.at(key), at));
    throw StrictJsonError(Kind::DataCorrupted, path,
                          QStringLiteral("AgentTurn 未知分支 ") + QString::fromStdString(key)
                              + QStringLiteral("（期望 tool_call/final）"));
}

AgentTurn AgentTurn::decode(const QString &text)
{
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    // The order test covers text such as "} {", where the last closing brace is at 0 and the first
    // opening one at 2; the slice below would otherwise get a negative length.
    if (first < 0 || last < 0 || last < first)
        throw StrictJsonError(Kind::DataCorrupted, QString(), QStringLiteral("输出中找不到 JSON 对象"));
    // The added 1 keeps the closing brace: braces at 3 and 10 give 8 characters. Text between two
    // separate objects stays in the slice, as everything from first to last brace is parsed as one
    // piece.
    const json value = StrictJsonReader::parse(QStringView(text).sliced(first, last - first + 1).toUtf8());
    AgentTurn turn = fromJson(value);
    turnRequireDecisionShape(turn);
    return turn;
}

} // namespace zelvo
