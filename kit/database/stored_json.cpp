#include "kit/database/stored_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace zelvo {

namespace {

void refuseNonFinite(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_float:
        if (!std::isfinite(value.get<double>()))
            throw std::invalid_argument("JSON cannot hold a non-finite number");
        break;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        for (const auto &element : value)
            refuseNonFinite(element);
        break;
    default:
        break;
    }
}

bool isJsonBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

/// The common stored list read without a JSON parser: an array of strings without escapes, control characters or
/// surrogates, blanks around its tokens. Nothing for anything else, which the parser reads with its full rules.
std::optional<QStringList> plainStoredStringList(QStringView text)
{
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    const auto skipBlanks = [&] {
        while (at < end && isJsonBlank(*at))
            ++at;
    };
    skipBlanks();
    if (at == end || *at != u'[')
        return std::nullopt;
    ++at;
    skipBlanks();
    QStringList list;
    if (at < end && *at == u']') {
        ++at;
    } else {
        for (;;) {
            if (at == end || *at != u'"')
                return std::nullopt;
            const char16_t *const start = ++at;
            while (at < end && *at != u'"') {
                const char16_t c = *at;
                if (c == u'\\' || c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
                    return std::nullopt;
                ++at;
            }
            if (at == end)
                return std::nullopt;
            list.append(QStringView(start, at).toString());
            ++at;
            skipBlanks();
            if (at == end)
                return std::nullopt;
            if (*at == u']') {
                ++at;
                break;
            }
            if (*at != u',')
                return std::nullopt;
            ++at;
            skipBlanks();
        }
    }
    skipBlanks();
    if (at != end)
        return std::nullopt;
    return list;
}

} // namespace

std::string dumpStoredJsonUtf8(const nlohmann::json &value)
{
    refuseNonFinite(value);
    // nlohmann::json keeps object keys in a std::map: byte order of UTF-8, which is code-point order.
    const std::string compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    // A "/" can only occur inside a string, so escaping every one keeps the document valid.
    std::string escaped;
    escaped.reserve(compact.size() + 8);
    for (char c : compact) {
        if (c == '/')
            escaped += "\\/";
        else
            escaped += c;
    }
    return escaped;
}

QString dumpStoredJson(const nlohmann::json &value)
{
    return QString::fromStdString(dumpStoredJsonUtf8(value));
}

nlohmann::json parseStoredJson(const QString &text)
{
    return nlohmann::json::parse(text.toStdString());
}

QStringList parseStoredStringList(const std::optional<QString> &text)
{
    if (!text)
        return {};
    // Most stored lists are plain: read them directly, as the parser would, and leave the rest to it.
    if (std::optional<QStringList> plain = plainStoredStringList(*text))
        return std::move(*plain);
    const QByteArray utf8 = text->toUtf8();
    const nlohmann::json json = nlohmann::json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (!json.is_array())
        return {};
    QStringList list;
    list.reserve(qsizetype(json.size()));
    for (const nlohmann::json &element : json) {
        if (!element.is_string())
            return {};
        list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

} // namespace zelvo
