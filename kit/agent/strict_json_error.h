#pragma once

#include "kit/base/error.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <set>
#include <string>
#include <vector>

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

/// Fails (`DataCorrupted`, at `path`) with `what`, " 含多余键 ", the keys outside `known` and "（只接受 ", the known keys
/// and "）" when any of `keys` is not a known field name. A key repeated in `keys` counts once.
void rejectExtraKeys(const std::vector<std::string> &keys, const std::set<std::string> &known, const QString &what,
                     const QString &path);

/// The keys of a JSON object, in the object's order. `object` must be a JSON object.
std::vector<std::string> objectKeys(const nlohmann::json &object);

/// For a variant without payload: the value under `key` of the discriminated `object` (at `path`) must be `{}`. A value
/// that is not an object is a `TypeMismatch`; an object with keys fails (`DataCorrupted`, at the payload's path) with
/// `key`, " 须为空对象 {}，实得键 " and its keys.
void requireEmptyPayload(const nlohmann::json &object, const std::string &key, const QString &path);

/// Fails (`DataCorrupted`, at `path`) with "JSON nested deeper than 64 levels" when `value` holds objects and arrays
/// inside one another beyond the limit. Walks without recursion, so it is safe on any value; every recursive reader
/// of a value that did not come through `StrictJsonReader` calls it first.
void requireNestingWithin(const nlohmann::json &value, const QString &path);

/// The coding path of member `key` below `path` ("a.b") and of element `index` ("a[2]").
QString childPath(const QString &path, const std::string &key);
QString indexPath(const QString &path, std::size_t index);

} // namespace StrictJsonShapes

} // namespace zelvo
