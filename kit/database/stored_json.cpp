#include "kit/database/stored_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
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
