#pragma once

#include "kit/agent/file_predicate.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace zelvo {

/// The JSON form of file predicates, as the model writes them: every node, criterion and match is an object with
/// exactly one key that names its variant ("and", "or", a field name, "contains", …); a leaf is the criterion object
/// itself. Reading is strict: the first violation throws `StrictJsonError` and nothing is defaulted.
namespace FilePredicateJson {

/// `path` is where the value sits in the enclosing document, for the error.
FilePredicate decode(const nlohmann::json &value, const QString &path = QString());
Criterion decodeCriterion(const nlohmann::json &value, const QString &path = QString());
/// Parses UTF-8 text first; text that is not JSON fails with `StrictJsonError::Kind::Malformed`.
FilePredicate decodeText(const QByteArray &utf8);

/// The form `decode` reads back to an equal predicate.
nlohmann::json encode(const FilePredicate &predicate);
nlohmann::json encode(const Criterion &criterion);

} // namespace FilePredicateJson

} // namespace zelvo
