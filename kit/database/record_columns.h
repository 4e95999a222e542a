#pragma once

// Column readers shared by the record decoders. Include from .cpp files only: it pulls in the full JSON library.

#include "kit/database/database_error.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/row.h"
#include "kit/database/sql_value.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvo::record_columns {

template<typename Enum>
using FromRawValue = std::optional<Enum> (*)(QStringView);

/// A required enumeration column: NULL, missing or an unknown text fails.
template<typename Enum>
Enum requiredEnum(const Row &row, QStringView column, FromRawValue<Enum> fromRawValue)
{
    const QString text = row.text(column);
    const std::optional<Enum> value = fromRawValue(text);
    if (!value)
        throw RowDecodingError(column.toString(), QStringLiteral("unknown value \"%1\"").arg(text));
    return *value;
}

/// An optional enumeration column: NULL or missing gives nothing, an unknown text fails.
template<typename Enum>
std::optional<Enum> optionalEnum(const Row &row, QStringView column, FromRawValue<Enum> fromRawValue)
{
    const std::optional<QString> text = row.optionalText(column);
    if (!text)
        return std::nullopt;
    const std::optional<Enum> value = fromRawValue(*text);
    if (!value)
        throw RowDecodingError(column.toString(), QStringLiteral("unknown value \"%1\"").arg(*text));
    return value;
}

/// An enumeration column with a decoding default for NULL or missing; an unknown text still fails.
template<typename Enum>
Enum enumOr(const Row &row, QStringView column, FromRawValue<Enum> fromRawValue, Enum fallback)
{
    return optionalEnum(row, column, fromRawValue).value_or(fallback);
}

/// Decodes the JSON text of a column with `decode` (which may throw `JsonDecodingError`); nothing for NULL or
/// missing. Text that does not parse or decode fails with a `RowDecodingError` naming the column.
template<typename Decode>
auto optionalJson(const Row &row, QStringView column, Decode decode)
    -> std::optional<decltype(decode(std::declval<const nlohmann::json &>()))>
{
    const std::optional<QString> text = row.optionalText(column);
    if (!text)
        return std::nullopt;
    try {
        return decode(nlohmann::json::parse(text->toStdString()));
    } catch (const nlohmann::json::exception &error) {
        throw RowDecodingError(column.toString(), QString::fromUtf8(error.what()));
    } catch (const JsonDecodingError &error) {
        throw RowDecodingError(column.toString(), error.description());
    }
}

/// As `optionalJson`, failing for NULL or missing.
template<typename Decode>
auto requiredJson(const Row &row, QStringView column, Decode decode)
{
    auto value = optionalJson(row, column, decode);
    if (!value) {
        row.text(column); // throws the missing / NULL failure
        throw RowDecodingError(column.toString(), QStringLiteral("NULL where a value is required"));
    }
    return std::move(*value);
}

/// A JSON array of strings.
inline QStringList stringArray(const nlohmann::json &json)
{
    if (!json.is_array())
        throw JsonDecodingError(QStringLiteral("not a JSON array"));
    QStringList result;
    for (const nlohmann::json &element : json) {
        if (!element.is_string())
            throw JsonDecodingError(QStringLiteral("array element is not a string"));
        result.append(QString::fromStdString(element.get_ref<const std::string &>()));
    }
    return result;
}

inline nlohmann::json toStringArray(const QStringList &list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QString &text : list)
        array.push_back(text.toStdString());
    return array;
}

} // namespace zelvo::record_columns

namespace zelvo::record_columns {

/// The stored text of an optional enumeration value, NULL when absent.
template<typename Enum>
SqlValue optionalRawValue(const std::optional<Enum> &value, QString (*toRawValue)(Enum))
{
    if (!value)
        return SqlValue();
    return toRawValue(*value);
}

} // namespace zelvo::record_columns
