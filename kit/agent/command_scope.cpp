/*
 * Converts a command's scope between its variant and a one-key JSON object. Reading picks the case
 * by the key and throws on an unknown one; writing uses the same three keys, so a new case needs a
 * branch in both directions.
 */
#include "kit/agent/command_scope.h"

#include "kit/agent/file_predicate_json.h"
#include "kit/agent/strict_json_error.h"

#include <nlohmann/json.hpp>

namespace zelvo {

ScopeSpec ScopeSpec::fromJson(const nlohmann::json &value, const QString &path)
{
    if (!value.is_object()) {
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, path,
                              QStringLiteral("expected an object, found %1")
                                  .arg(QString::fromLatin1(value.type_name())));
    }
    const std::string key = StrictJsonShapes::singleDiscriminant(value, QStringLiteral("ScopeSpec"), path);
    if (key == "predicate")
        return predicate(FilePredicateJson::decode(value.at(key), StrictJsonShapes::childPath(path, key)));
    if (key == "currentSelection" || key == "wholeSpace") {
        // Both cases without payload share this check, which receives the whole object and the
        // key; {"wholeSpace":{"a":1}} is refused instead of having its content ignored.
        StrictJsonShapes::requireEmptyPayload(value, key, path);
        return key == "wholeSpace" ? wholeSpace() : currentSelection();
    }
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path,
                          QStringLiteral("ScopeSpec 未知来源 ") + QString::fromStdString(key)
                              + QStringLiteral("（期望 predicate/currentSelection/wholeSpace）"));
}

nlohmann::json ScopeSpec::toJson() const
{
    if (const auto *hits = std::get_if<FilePredicate>(&value))
        return nlohmann::json{{"predicate", FilePredicateJson::encode(*hits)}};
    // The predicate case has returned by now, leaving two alternatives, so one test decides the
    // key.
    const char *key = std::holds_alternative<WholeSpace>(value) ? "wholeSpace" : "currentSelection";
    return nlohmann::json{{key, nlohmann::json::object()}};
}

} // namespace zelvo
