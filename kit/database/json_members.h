/*
 * Reads typed members out of a parsed JSON object and turns a wrong shape into a
 * `JsonDecodingError` that names the key. The typed readers go through `member`, directly or by
 * way of `requiredMember`, so they agree on what counts as missing.
 */
#pragma once

// Readers of JSON object members for the decoders of stored values. Include from .cpp files only: it pulls in the
// full JSON library.

#include "kit/database/json_decoding_error.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace zelvo::json_members {

// Call this before reading members: `find` on an array or a number just returns the end, so the
// error would otherwise complain about a missing key. `what` names the value in the message.
inline void requireObject(const nlohmann::json &json, const char *what)
{
    if (!json.is_object())
        throw JsonDecodingError(QStringLiteral("%1 is not a JSON object").arg(QLatin1String(what)));
}

/// The member, or nullptr when it is missing or null (a null member counts as missing).
inline const nlohmann::json *member(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`, so it is valid only while that object lives unchanged.
    return &*it;
}

inline const nlohmann::json &requiredMember(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = member(object, key);
    if (!value)
        throw JsonDecodingError(QStringLiteral("missing key \"%1\"").arg(QLatin1String(key)));
    return *value;
}

inline QString textValue(const nlohmann::json &value, const char *key)
{
    if (!value.is_string())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(value.get_ref<const std::string &>());
}

inline QString requiredText(const nlohmann::json &object, const char *key)
{
    return textValue(requiredMember(object, key), key);
}

// Only absence is tolerated: a missing or null member gives `std::nullopt`, but the number 5 under
// the key still throws.
inline std::optional<QString> optionalText(const nlohmann::json &object, const char *key)
{
    const nlohmann::json *value = member(object, key);
    if (!value)
        return std::nullopt;
    return textValue(*value, key);
}

// Integers are accepted too, so 3 reads as 3.0; beyond 2^53 a whole number may be rounded.
inline double requiredNumber(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = requiredMember(object, key);
    if (!value.is_number())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return value.get<double>();
}

// Strict about the type: 0, 1 and "true" are rejected.
inline bool requiredBool(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = requiredMember(object, key);
    if (!value.is_boolean())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key)));
    return value.get<bool>();
}

// The JSON library expects its strings in UTF-8, which is what `toStdString` produces.
inline std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace zelvo::json_members
