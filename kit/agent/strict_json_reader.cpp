/*
 * Parses JSON text through nlohmann's SAX interface, so that violations stop the parse while the
 * value is still being built. The parser reports scalars, keys and container bounds to
 * `StrictReaderSax`, which places each value in the innermost open container. The first violation
 * is kept in `failure`, and the callback's false return ends the parse. `parse` then throws that
 * failure or hands out the finished root. Numbers with a fraction or exponent are re-read from
 * their written digits, since a double may already have lost some.
 */
#include "kit/agent/strict_json_reader.h"

#include "kit/agent/strict_json_error.h"

#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

namespace {

/// The signed 64-bit integer that a JSON number lexeme stands for exactly, if there is one.
std::optional<std::int64_t> strictReaderExactInteger(const std::string &lexeme)
{
    std::size_t at = 0;
    const bool negative = at < lexeme.size() && lexeme[at] == '-';
    if (negative)
        ++at;
    // Collects the digits without the point and counts those behind it, so the value is digits
    // times ten to the power `scale`. "1e2" gives digits 1 and scale 2, hence 100; "1.5" gives
    // digits 15 and scale -1, which no trailing zero can absorb, hence none.
    std::string digits;
    std::int64_t fractionLength = 0;
    bool inFraction = false;
    for (; at < lexeme.size() && lexeme[at] != 'e' && lexeme[at] != 'E'; ++at) {
        const char c = lexeme[at];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits.push_back(c);
        if (inFraction)
            ++fractionLength;
    }
    // The exponent saturates: a value it would push beyond 19 digits is no int64 anyway.
    std::int64_t exponent = 0;
    if (at < lexeme.size()) {
        ++at;
        bool negativeExponent = false;
        if (at < lexeme.size() && (lexeme[at] == '+' || lexeme[at] == '-'))
            negativeExponent = lexeme[at++] == '-';
        for (; at < lexeme.size(); ++at) {
            if (lexeme[at] < '0' || lexeme[at] > '9')
                return std::nullopt;
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (lexeme[at] - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Zero is settled first because it has no significant digit; "0.0e99" and "-0.0" both give 0.
    const std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos)
        return 0;
    digits.erase(0, firstSignificant);
    std::int64_t scale = exponent - fractionLength;
    // Trailing zeros of the digits absorb a negative scale; what is left over is a fraction.
    while (scale < 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (scale < 0)
        return std::nullopt;
    // The largest int64 has 19 digits. The check also keeps the append below short for a huge
    // exponent, and any 19 digits fit into the uint64, so the sum cannot wrap.
    if (std::int64_t(digits.size()) + scale > 19)
        return std::nullopt;
    digits.append(std::size_t(scale), '0');
    std::uint64_t magnitude = 0;
    for (const char c : digits)
        magnitude = magnitude * 10 + std::uint64_t(c - '0');
    // The negative range reaches one further: 9223372036854775808 is accepted only with a minus
    // sign.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // The minimum is returned directly, since its magnitude has no positive int64 that could be
    // negated.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

/// Builds the value as nlohmann's own DOM reader would, refusing duplicate keys and deep nesting as they appear.
class StrictReaderSax
{
public:
    using json = nlohmann::json;

    json root;
    std::optional<StrictJsonError> failure;

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value)
    {
        // Stores 5 as a signed integer, the same type that "5.0" gets in `number_float`; only
        // values above the int64 maximum stay unsigned.
        if (value <= json::number_unsigned_t(std::numeric_limits<std::int64_t>::max()))
            return scalar(json(json::number_integer_t(value)));
        return scalar(json(value));
    }
    bool number_float(json::number_float_t value, const std::string &lexeme)
    {
        // The lexeme decides, not `value`: as a double, 9007199254740993.0 has already become
        // 9007199254740992.
        if (const std::optional<std::int64_t> exact = strictReaderExactInteger(lexeme))
            return scalar(json(json::number_integer_t(*exact)));
        return scalar(json(value));
    }
    bool string(std::string &value) { return scalar(json(std::move(value))); }
    bool binary(json::binary_t &) { return fail(StrictJsonError::Kind::Malformed, QStringLiteral("the text is not JSON")); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }

    bool key(std::string &key)
    {
        Q_ASSERT(!m_open.empty() && m_open.back()->is_object());
        // Each value is placed before the next key arrives, so an earlier key of this object is
        // already in the container: in `{"a":1,"a":2}` the second "a" is refused.
        if (m_open.back()->contains(key)) {
            return fail(StrictJsonError::Kind::Malformed,
                        QStringLiteral("duplicate key %1").arg(QString::fromStdString(json(key).dump())));
        }
        m_key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return fail(StrictJsonError::Kind::Malformed, QStringLiteral("the text is not JSON"));
    }

private:
    // The containers still being filled, outermost first. The pointers stay valid because elements
    // are added only to the innermost one: an array that reallocates moves only children that are
    // already closed.
    std::vector<json *> m_open;
    // The key waiting for its value. One is enough for nested objects, because `open` places the
    // inner object under its key before inner keys overwrite this.
    std::string m_key;

    bool scalar(json &&value)
    {
        place(std::move(value));
        return true;
    }

    // Returns the address of the stored value, which `open` pushes so that later values land
    // inside it.
    json *place(json &&value)
    {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        json &container = *m_open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json &slot = container[m_key];
        slot = std::move(value);
        return &slot;
    }

    bool open(json &&container)
    {
        // Tested before the container is placed: with the limit's number of containers open, one
        // more is refused.
        if (int(m_open.size()) >= jsonNestingLimit)
            return fail(StrictJsonError::Kind::DataCorrupted, jsonNestingRefusal());
        m_open.push_back(place(std::move(container)));
        return true;
    }

    bool close()
    {
        Q_ASSERT(!m_open.empty());
        m_open.pop_back();
        return true;
    }

    bool fail(StrictJsonError::Kind kind, const QString &description)
    {
        // Only the first failure is kept, so a later report cannot hide the cause.
        if (!failure)
            failure.emplace(kind, QString(), description);
        return false;
    }
};

} // namespace

nlohmann::json StrictJsonReader::parse(const QByteArray &utf8)
{
    StrictReaderSax sax;
    // The final `true` demands the end of input after the value, so trailing text is refused too.
    const bool read = nlohmann::json::sax_parse(utf8.constBegin(), utf8.constEnd(), &sax,
                                                nlohmann::json::input_format_t::json, true);
    if (sax.failure)
        throw *sax.failure;
    if (!read)
        throw StrictJsonError(StrictJsonError::Kind::Malformed, QString(), QStringLiteral("the text is not JSON"));
    // A member is not moved implicitly on return; without the move the whole tree would be copied.
    return std::move(sax.root);
}

} // namespace zelvo
