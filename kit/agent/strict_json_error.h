#pragma once

#include "kit/base/error.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <set>
#include <string>

namespace zelvo {

/// A JSON document that the model wrote in a shape the system does not accept. Nothing in such a document is
/// repaired or guessed at: the first violation ends its reading. `path` says where ("and[1].name"), `description`
/// what was wrong and what is accepted.
class StrictJsonError : public Error
{
public:
    enum class Kind {
        /// A value of the right JSON type that breaks a rule of the shape (the texts of the strict checks).
        DataCorrupted,
        /// A value of the wrong JSON type, a fractional or out-of-range number.
        TypeMismatch,
        /// A required key is missing.
        KeyNotFound,
        /// The text is not JSON.
        Malformed,
    };

    StrictJsonError(Kind kind, QString path, QString description);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const QString &description() const { return m_description; }

private:
    Kind m_kind;
    QString m_path;
    QString m_description;
};

/// The checks every reader of a discriminated object or of an object with named fields applies.
namespace StrictJsonShapes {

/// Keys sorted by code point, written as a bracketed list of JSON strings: `["final", "tool_call"]`, `[]`.
QString keyList(const std::set<std::string> &keys);

/// The one key of a discriminated object; fails (`DataCorrupted`, at `path`) with `what`, " 须恰好一个判别键，实得 "
/// and the keys found when there are none or several. `object` must be a JSON object.
std::string singleDiscriminant(const nlohmann::json &object, const QString &what, const QString &path);

} // namespace StrictJsonShapes

} // namespace zelvo
