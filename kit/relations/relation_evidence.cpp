/*
 * Turns a map of evidence values into compact JSON text, with toJson choosing the JSON form for
 * each type the variant can hold. A standard exception on the way is logged and answered with
 * "{}", so a detector still gets its relation, though without evidence.
 */
#include "kit/relations/relation_evidence.h"

#include <QLoggingCategory>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcRelationEvidence, "ai.zelvo.app.relations")

using nlohmann::json;

json strings(const QStringList &list)
{
    json array = json::array();
    for (const QString &text : list)
        array.push_back(text.toStdString());
    return array;
}

// Null has no branch of its own and ends in the last one. A type newly added to Value would also
// become null there, without a compile error, until it gets a branch.
json toJson(const RelationEvidence::Value &value)
{
    return std::visit(
        [](const auto &payload) -> json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, QString>)
                return payload.toStdString();
            else if constexpr (std::is_same_v<T, qint64>)
                return std::int64_t(payload);
            else if constexpr (std::is_same_v<T, QStringList>)
                return strings(payload);
            else if constexpr (std::is_same_v<T, std::vector<QStringList>>) {
                json groups = json::array();
                for (const QStringList &group : payload)
                    groups.push_back(strings(group));
                return groups;
            } else
                return nullptr;
        },
        value);
}

} // namespace

QString RelationEvidence::encode(const std::map<QString, Value> &entries)
{
    try {
        // nlohmann's object is a std::map of UTF-8 keys, so keys come out in code-point order; it never escapes "/".
        json object = json::object();
        for (const auto &[key, value] : entries)
            object[key.toStdString()] = toJson(value);
        // Indent -1 keeps the text on one line and false leaves non-ASCII characters unescaped.
        // The strict handler throws on invalid UTF-8, which leads to the catch below.
        return QString::fromStdString(object.dump(-1, ' ', false, json::error_handler_t::strict));
    } catch (const std::exception &error) {
        qCWarning(lcRelationEvidence).noquote() << "[RelationEvidence] cannot encode evidence:" << error.what();
        return QStringLiteral("{}");
    }
}

} // namespace zelvo
