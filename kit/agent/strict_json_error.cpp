#include "kit/agent/strict_json_error.h"

#include <nlohmann/json.hpp>

namespace zelvo {

StrictJsonError::StrictJsonError(Kind kind, QString path, QString description)
    : Error(path.isEmpty() ? description : path + QStringLiteral(": ") + description), m_kind(kind),
      m_path(std::move(path)), m_description(std::move(description))
{
}

QString StrictJsonShapes::keyList(const std::set<std::string> &keys)
{
    // std::set orders UTF-8 bytes, which is code-point order; the JSON writer escapes quotes, backslashes and control
    // characters.
    QStringList quoted;
    for (const std::string &key : keys)
        quoted.append(QString::fromStdString(nlohmann::json(key).dump()));
    return QStringLiteral("[") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]");
}

std::string StrictJsonShapes::singleDiscriminant(const nlohmann::json &object, const QString &what,
                                                 const QString &path)
{
    Q_ASSERT(object.is_object());
    if (object.size() == 1)
        return object.begin().key();
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path,
                          what + QStringLiteral(" 须恰好一个判别键，实得 ") + keyList(keys));
}

} // namespace zelvo
