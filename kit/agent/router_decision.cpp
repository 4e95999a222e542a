/*
 * Converts the agent's final decision between its one-key JSON form and a variant of two cases.
 * Reading bounds the nesting, finds the single key and hands its payload to the reader of that
 * case, which checks the payload's type, then its keys, then its fields. Each step relies on the
 * one before it, and the path grows along the way so that an error names the place it arose.
 * Writing produces the same two shapes.
 */
#include "kit/agent/router_decision.h"

#include "kit/agent/strict_json_error.h"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

namespace zelvo {

namespace {

using nlohmann::json;
using Kind = StrictJsonError::Kind;

void decisionJsonExpectObject(const json &value, const QString &path)
{
    if (!value.is_object()) {
        throw StrictJsonError(Kind::TypeMismatch, path,
                              QStringLiteral("expected an object, found %1")
                                  .arg(QString::fromLatin1(value.type_name())));
    }
}

/// The member `key` of `object` (at `path`), which must be there.
const json &decisionJsonMember(const json &object, const char *key, const QString &path)
{
    // Only an absent key fails here. A member written as null counts as present, so {"reason":
    // null} goes on to fail as a wrong type, while a null "params" is accepted.
    const auto found = object.find(key);
    if (found == object.end()) {
        throw StrictJsonError(Kind::KeyNotFound, path,
                              QStringLiteral("no value for key \"%1\"").arg(QString::fromLatin1(key)));
    }
    return *found;
}

QString decisionJsonString(const json &object, const char *key, const QString &path)
{
    const json &member = decisionJsonMember(object, key, path);
    // A missing key is reported at the object's path, but a value of the wrong type at the
    // member's own path, one level deeper.
    if (!member.is_string()) {
        throw StrictJsonError(Kind::TypeMismatch, StrictJsonShapes::childPath(path, key),
                              QStringLiteral("expected a string, found %1")
                                  .arg(QString::fromLatin1(member.type_name())));
    }
    return QString::fromStdString(member.get<std::string>());
}

RouterDecision decisionJsonInvoke(const json &payload, const QString &path)
{
    decisionJsonExpectObject(payload, path);
    // Extra keys are refused before any field is read, so a payload with both an unknown key and a
    // missing "scope" reports the unknown key.
    StrictJsonShapes::rejectExtraKeys(StrictJsonShapes::objectKeys(payload), {"toolId", "scope", "params"},
                                      QStringLiteral("invoke"), path);
    QString toolId = decisionJsonString(payload, "toolId", path);
    ScopeSpec scope = ScopeSpec::fromJson(decisionJsonMember(payload, "scope", path),
                                          StrictJsonShapes::childPath(path, "scope"));
    ToolParams params{JSONValue::fromJson(decisionJsonMember(payload, "params", path),
                                          StrictJsonShapes::childPath(path, "params"))};
    return RouterDecision::invoke(std::move(toolId), std::move(scope), std::move(params));
}

RouterDecision decisionJsonUnsupported(const json &payload, const QString &path)
{
    decisionJsonExpectObject(payload, path);
    StrictJsonShapes::rejectExtraKeys(StrictJsonShapes::objectKeys(payload), {"reason"},
                                      QStringLiteral("unsupported"), path);
    return RouterDecision::unsupported(decisionJsonString(payload, "reason", path));
}

} // namespace

RouterDecision RouterDecision::invoke(QString toolId, ScopeSpec scope, ToolParams params)
{
    return RouterDecision{Invoke{std::move(toolId), std::move(scope), std::move(params)}};
}

RouterDecision RouterDecision::unsupported(QString reason)
{
    return RouterDecision{Unsupported{std::move(reason)}};
}

RouterDecision RouterDecision::fromJson(const json &value, const QString &path)
{
    // Comes before the rest because the value may not have come from a reader that limits depth,
    // and the scope and parameters below are nested values in their own right.
    StrictJsonShapes::requireNestingWithin(value, path);
    decisionJsonExpectObject(value, path);
    const std::string key = StrictJsonShapes::singleDiscriminant(value, QStringLiteral("RouterDecision"), path);
    const QString at = StrictJsonShapes::childPath(path, key);
    if (key == "invoke")
        return decisionJsonInvoke(value.at(key), at);
    if (key == "unsupported")
        return decisionJsonUnsupported(value.at(key), at);
    // Reached when the object has one key but it names neither case; the match is exact, so
    // "Invoke" ends here.
    throw StrictJsonError(Kind::DataCorrupted, path,
                          QStringLiteral("RouterDecision 未知分支 ") + QString::fromStdString(key)
                              + QStringLiteral("（期望 invoke/unsupported）"));
}

json RouterDecision::toJson() const
{
    if (const Invoke *call = invokeValue()) {
        json payload = json::object();
        payload["toolId"] = call->toolId.toStdString();
        payload["scope"] = call->scope.toJson();
        payload["params"] = call->params.json.toJson();
        // The inner braces form a pair whose first element is a string, which nlohmann reads as an
        // object with one key, not as an array.
        return json{{"invoke", std::move(payload)}};
    }
    json payload = json::object();
    // The variant has two alternatives and the first was ruled out above, so this `get` finds its
    // case.
    payload["reason"] = std::get<Unsupported>(value).reason.toStdString();
    return json{{"unsupported", std::move(payload)}};
}

} // namespace zelvo
