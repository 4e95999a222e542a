/*
 * Converts between nlohmann's JSON tree and JSONValue, and hashes the result. Text goes through
 * the strict reader to a tree, the tree through a nesting check, and then a recursive conversion
 * settles each number as Int or Double. The way back, `toJson`, recurses in the same manner. The
 * accessors and the hash rest on the variant's active alternative and convert nothing, so Int 1
 * and Double 1.0 stay apart throughout.
 */
#include "kit/agent/json_value.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvo {

namespace {

// Recurses once per nesting level, so the depth must have been checked before the first call.
// `path` grows with each step down, so that an error names the exact element.
JSONValue jsonValueFrom(const nlohmann::json &value, const QString &path)
{
    using json = nlohmann::json;
    switch (value.type()) {
    case json::value_t::null: return JSONValue();
    case json::value_t::boolean: return JSONValue::fromBool(value.get<bool>());
    case json::value_t::number_integer: return JSONValue::fromInt(value.get<qint64>());
    // The parser stores non-negative integers as unsigned, so 5 arrives here and becomes Int 5.
    // 9223372036854775808 is one above the largest qint64 and becomes a Double, which may round
    // the last digits of such numbers.
    case json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return JSONValue::fromInt(qint64(unsignedValue));
        return JSONValue::fromDouble(double(unsignedValue));
    }
    case json::value_t::number_float: {
        // A value parsed elsewhere lost its digits; an integral double in range is the integer it stands for.
        const double number = value.get<double>();
        // JSON has no text for infinities or NaN; a value built in memory may hold one.
        if (!std::isfinite(number))
            break;
        // 2^63 is exact as a double while the largest qint64 is not, hence the strict upper bound.
        // -2^63 is itself a valid qint64 and is let in. 100.0 becomes Int 100, 0.5 stays a Double,
        // and -0.0 becomes Int 0.
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (std::trunc(number) == number && number >= -kTwoTo63 && number < kTwoTo63)
            return JSONValue::fromInt(qint64(number));
        return JSONValue::fromDouble(number);
    }
    case json::value_t::string: return JSONValue::fromString(QString::fromStdString(value.get_ref<const std::string &>()));
    case json::value_t::array: {
        JSONValue::Array elements;
        elements.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i)
            elements.push_back(jsonValueFrom(value[i], StrictJsonShapes::indexPath(path, i)));
        return JSONValue::fromArray(std::move(elements));
    }
    case json::value_t::object: {
        JSONValue::Object members;
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace(QString::fromStdString(it.key()),
                            jsonValueFrom(it.value(), StrictJsonShapes::childPath(path, it.key())));
        return JSONValue::fromObject(std::move(members));
    }
    case json::value_t::binary:
    case json::value_t::discarded: break;
    }
    // Reached by `break` from non-finite numbers, binary values and discarded ones.
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path, QStringLiteral("无法解码为 JSONValue 的值"));
}

} // namespace

JSONValue JSONValue::fromBool(bool value)
{
    JSONValue result;
    result.m_value = value;
    return result;
}

JSONValue JSONValue::fromInt(qint64 value)
{
    JSONValue result;
    result.m_value = value;
    return result;
}

// `value` must be finite: NaN is unequal to itself and would break `==`. An integral argument is
// not turned into an Int here, so `fromDouble(1.0)` differs from `fromInt(1)`.
JSONValue JSONValue::fromDouble(double value)
{
    Q_ASSERT(std::isfinite(value));
    JSONValue result;
    result.m_value = value;
    return result;
}

JSONValue JSONValue::fromString(QString value)
{
    JSONValue result;
    result.m_value = std::move(value);
    return result;
}

JSONValue JSONValue::fromArray(Array value)
{
    JSONValue result;
    result.m_value = std::move(value);
    return result;
}

JSONValue JSONValue::fromObject(Object value)
{
    JSONValue result;
    result.m_value = std::move(value);
    return result;
}

std::optional<bool> JSONValue::boolValue() const
{
    if (const bool *value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<qint64> JSONValue::intValue() const
{
    if (const qint64 *value = std::get_if<qint64>(&m_value))
        return *value;
    return std::nullopt;
}

// Answers for the Double case alone: an Int 3 gives nullopt here, and a caller that accepts any
// number has to ask `intValue` too.
std::optional<double> JSONValue::doubleValue() const
{
    if (const double *value = std::get_if<double>(&m_value))
        return *value;
    return std::nullopt;
}

JSONValue JSONValue::fromJson(const nlohmann::json &value, const QString &path)
{
    // Has to come before the conversion, whose recursion has no limit of its own.
    StrictJsonShapes::requireNestingWithin(value, path);
    return jsonValueFrom(value, path);
}

JSONValue JSONValue::fromJsonText(const QByteArray &utf8)
{
    return fromJson(StrictJsonReader::parse(utf8));
}

// An integral Double in qint64 range does not survive a round trip: `fromDouble(1.0)` is written
// as a float, and `fromJson` reads it as Int 1.
nlohmann::json JSONValue::toJson() const
{
    using json = nlohmann::json;
    // `valueCase` casts the variant's index, so the enum and the variant must list their cases in
    // the same order.
    switch (valueCase()) {
    case Case::Null: return json(nullptr);
    case Case::Bool: return json(std::get<bool>(m_value));
    case Case::Int: return json(json::number_integer_t(std::get<qint64>(m_value)));
    case Case::Double: return json(std::get<double>(m_value));
    case Case::String: return json(std::get<QString>(m_value).toStdString());
    case Case::Array: {
        // Created explicitly as an array, since a default-constructed json is null and an empty
        // Array would come out as null instead of [].
        json elements = json::array();
        for (const JSONValue &element : std::get<Array>(m_value))
            elements.push_back(element.toJson());
        return elements;
    }
    case Case::Object: {
        json members = json::object();
        for (const auto &[key, member] : std::get<Object>(m_value))
            members[key.toStdString()] = member.toJson();
        return members;
    }
    }
    Q_UNREACHABLE();
    return json();
}

std::size_t qHash(const JSONValue &value, std::size_t seed) noexcept
{
    // The case goes into the hash, so that Int 1 and Double 1.0, or an empty array and an empty
    // object, normally hash apart.
    const std::size_t tag = std::size_t(value.valueCase());
    switch (value.valueCase()) {
    case JSONValue::Case::Null: return qHashMulti(seed, tag);
    case JSONValue::Case::Bool: return qHashMulti(seed, tag, *value.boolValue());
    case JSONValue::Case::Int: return qHashMulti(seed, tag, *value.intValue());
    case JSONValue::Case::Double: {
        const double number = *value.doubleValue();
        return qHashMulti(seed, tag, number == 0.0 ? 0.0 : number);
    }
    case JSONValue::Case::String: return qHashMulti(seed, tag, *value.stringValue());
    case JSONValue::Case::Array: {
        std::size_t hash = qHashMulti(seed, tag);
        // Each element's hash seeds the next, which makes the order count: [1,2] and [2,1] are
        // different values.
        for (const JSONValue &element : *value.arrayValue())
            hash = qHash(element, hash);
        return hash;
    }
    case JSONValue::Case::Object: {
        // A sum of the members' hashes, so that no order of the members shows in it.
        std::size_t sum = 0;
        // The key's hash seeds its member's, tying the two together. Without that, {"a":1,"b":2}
        // and {"a":2,"b":1} would add up to the same sum.
        for (const auto &[key, member] : *value.objectValue())
            sum += qHash(member, qHash(key, seed));
        return qHashMulti(seed, tag, sum);
    }
    }
    return seed;
}

} // namespace zelvo
