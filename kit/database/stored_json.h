#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The stored form of nested values: compact UTF-8 JSON with sorted keys and every "/" escaped as "\/".
/// Throws `std::invalid_argument` for a non-finite number, which JSON cannot hold.
QString dumpStoredJson(const nlohmann::json &value);
/// The same form as UTF-8 bytes.
std::string dumpStoredJsonUtf8(const nlohmann::json &value);
/// Parses stored JSON text; throws `nlohmann::json::parse_error` when it does not parse.
nlohmann::json parseStoredJson(const QString &text);
/// A stored JSON array of strings as a list; anything else (absent, not JSON, another shape, a non-string element) is
/// an empty list.
QStringList parseStoredStringList(const std::optional<QString> &text);

} // namespace zelvo
