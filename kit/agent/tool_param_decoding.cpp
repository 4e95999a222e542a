/*
 * Reads declared members out of a tool's parameters and turns a wrong shape into a
 * `StrictJsonError`. A tool first gets the object through `members`, then hands it to the string
 * readers key by key. `jsonTypeName` supplies the "found" part of their messages.
 */
#include "kit/agent/tool_param_decoding.h"

#include "kit/agent/strict_json_error.h"

namespace zelvo::ToolParamDecoding {

QString jsonTypeName(const JSONValue &value)
{
    switch (value.valueCase()) {
    case JSONValue::Case::Null:
        return QStringLiteral("null");
    case JSONValue::Case::Bool:
        return QStringLiteral("boolean");
    // Both cases share one name because JSON itself has a single number type.
    case JSONValue::Case::Int:
    case JSONValue::Case::Double:
        return QStringLiteral("number");
    case JSONValue::Case::String:
        return QStringLiteral("string");
    case JSONValue::Case::Array:
        return QStringLiteral("array");
    case JSONValue::Case::Object:
        return QStringLiteral("object");
    }
    Q_UNREACHABLE();
    return QString();
}

const JSONValue::Object &members(const ToolParams &params)
{
    const JSONValue::Object *object = params.json.objectValue();
    if (!object)
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, QString(),
                              QStringLiteral("expected an object of parameters, found %1")
                                  .arg(jsonTypeName(params.json)));
    // The reference points into `params`, so it is good only while `params` lives and its value is
    // not replaced.
    return *object;
}

std::optional<QString> optionalString(const JSONValue::Object &members, const QString &key)
{
    const auto it = members.find(key);
    // Null is treated as absence here, whereas `requiredString` reports it as a type mismatch
    // "found null". An empty string is a value in both.
    if (it == members.end() || it->second.isNull())
        return std::nullopt;
    if (const QString *text = it->second.stringValue())
        return *text;
    throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, key,
                          QStringLiteral("expected a string, found %1").arg(jsonTypeName(it->second)));
}

QString requiredString(const JSONValue::Object &members, const QString &key)
{
    const auto it = members.find(key);
    if (it == members.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, key,
                              QStringLiteral("no value for key \"%1\"").arg(key));
    if (const QString *text = it->second.stringValue())
        return *text;
    throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, key,
                          QStringLiteral("expected a string, found %1").arg(jsonTypeName(it->second)));
}

} // namespace zelvo::ToolParamDecoding
