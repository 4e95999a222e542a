#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace zelvo {

/// Any JSON value exactly as the model wrote it, so that a tool call's parameters can be stored, compared, echoed back
/// and decoded later into the record of the tool that runs them. A number whose value is a signed 64-bit integer is an
/// `Int` (also "1.0" and "1e2"), every other number a `Double`; `Int` 1 and `Double` 1.0 differ.
class JSONValue
{
public:
    enum class Case { Null, Bool, Int, Double, String, Array, Object };

    using Array = std::vector<JSONValue>;
    /// Keys are unique and carry no order: two objects with the same members are equal.
    using Object = std::map<QString, JSONValue>;

    /// `null`.
    JSONValue() = default;

    static JSONValue fromBool(bool value);
    static JSONValue fromInt(qint64 value);
    static JSONValue fromDouble(double value);
    static JSONValue fromString(QString value);
    static JSONValue fromArray(Array value);
    static JSONValue fromObject(Object value);

    Case valueCase() const { return Case(m_value.index()); }
    bool isNull() const { return valueCase() == Case::Null; }
    std::optional<bool> boolValue() const;
    std::optional<qint64> intValue() const;
    std::optional<double> doubleValue() const;
    /// Null unless the value is of that case.
    const QString *stringValue() const { return std::get_if<QString>(&m_value); }
    const Array *arrayValue() const { return std::get_if<Array>(&m_value); }
    const Object *objectValue() const { return std::get_if<Object>(&m_value); }

    /// Reads one value at any position of a document (`path` names it for the error). A value nested beyond 64
    /// levels, or one JSON has no case for, fails with `StrictJsonError` (`DataCorrupted`).
    static JSONValue fromJson(const nlohmann::json &value, const QString &path = QString());
    /// Reads model-written text through `StrictJsonReader`: duplicate keys and deep nesting are refused.
    static JSONValue fromJsonText(const QByteArray &utf8);

    /// The value's JSON form; object members come out sorted by key.
    nlohmann::json toJson() const;

    /// Same case and equal payloads; doubles compare numerically (0.0 == -0.0).
    friend bool operator==(const JSONValue &a, const JSONValue &b) { return a.m_value == b.m_value; }

private:
    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> m_value;
};

/// Consistent with `==`: an object's hash does not depend on the order of its members, -0.0 hashes like 0.0.
std::size_t qHash(const JSONValue &value, std::size_t seed = 0) noexcept;

} // namespace zelvo

template <>
struct std::hash<zelvo::JSONValue>
{
    std::size_t operator()(const zelvo::JSONValue &value) const noexcept { return zelvo::qHash(value); }
};
