#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <set>
#include <string>

namespace zelvo {

struct ToolParams;

/// What the read tools share in reading their parameters: the call's JSON value as an object with no key beyond the
/// tool's own, and members where an absent key and a null count alike. Failures are `StrictJsonError`s whose path is
/// the member's ("scope.groupId", "fields[1]").
namespace ReadToolParamReading {

/// The parameters as a JSON object whose keys all lie in `known` (`what` names the tool in the extra-key error).
nlohmann::json object(const ToolParams &params, const std::set<std::string> &known, const QString &what);

/// The member, or null when it is absent or null.
const nlohmann::json *member(const nlohmann::json &object, const char *key);
/// As `member`, but a missing member fails (`KeyNotFound`).
const nlohmann::json &required(const nlohmann::json &object, const char *key, const QString &path);

/// Fails with `TypeMismatch` unless `value` is of the kind: "an object", "an array", "a string".
void expect(bool holds, const nlohmann::json &value, const char *expected, const QString &path);
QString string(const nlohmann::json &value, const QString &path);
QStringList strings(const nlohmann::json &value, const QString &path);
/// A whole number that fits a signed 64-bit integer.
qint64 integer(const nlohmann::json &value, const QString &path);

} // namespace ReadToolParamReading

} // namespace zelvo
