/*
 * Builds the error that carries a JSON path beside its text, and the shape checks that throw it. A
 * check returns quietly when the shape holds and throws a `StrictJsonError` otherwise. The path is
 * empty at the root and grows through `childPath` and `indexPath` as a reader descends, so the
 * error names the place. The checks keep no state between calls.
 */
#include "kit/agent/strict_json_error.h"

#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zelvo {

// The base class is initialised before the members, so its text is built while `path` and
// `description` are still whole; only then are they moved from.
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

void StrictJsonShapes::rejectExtraKeys(const std::vector<std::string> &keys, const std::set<std::string> &known,
                                       const QString &what, const QString &path)
{
    // Collects every offender before throwing, sorted and without repeats: keys b, a, b against
    // the known key a report `["b"]`.
    std::set<std::string> extra;
    for (const std::string &key : keys) {
        if (!known.contains(key))
            extra.insert(key);
    }
    if (extra.empty())
        return;
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path,
                          what + QStringLiteral(" 含多余键 ") + keyList(extra) + QStringLiteral("（只接受 ")
                              + keyList(known) + QStringLiteral("）"));
}

std::vector<std::string> StrictJsonShapes::objectKeys(const nlohmann::json &object)
{
    Q_ASSERT(object.is_object());
    std::vector<std::string> keys;
    keys.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

void StrictJsonShapes::requireEmptyPayload(const nlohmann::json &object, const std::string &key, const QString &path)
{
    Q_ASSERT(object.is_object() && object.contains(key));
    const nlohmann::json &payload = object.at(key);
    // Failures point at the payload, not at the object around it: key "final" below "and[1]" is
    // reported at "and[1].final".
    const QString at = childPath(path, key);
    // The type must be checked before emptiness, because `empty()` is also true for null and for
    // `[]`.
    if (!payload.is_object()) {
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, at,
                              QStringLiteral("expected an object, found %1")
                                  .arg(QString::fromLatin1(payload.type_name())));
    }
    if (payload.empty())
        return;
    const std::vector<std::string> found = objectKeys(payload);
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, at,
                          QString::fromStdString(key) + QStringLiteral(" 须为空对象 {}，实得键 ")
                              + keyList(std::set<std::string>(found.begin(), found.end())));
}

void StrictJsonShapes::requireNestingWithin(const nlohmann::json &value, const QString &path)
{
    // Depth-first over the containers only, with an explicit stack: the value may be nested far beyond what a
    // recursive walk survives.
    std::vector<std::pair<const nlohmann::json *, int>> pending;
    // The outermost container counts as depth 1 and scalars are never pushed, so `[[1]]` reaches
    // depth 2 and a bare number passes at once.
    if (value.is_structured())
        pending.emplace_back(&value, 1);
    while (!pending.empty()) {
        // The pair is copied because `pop_back` destroys the original. The pointers stay good, as
        // `value` is not changed during the walk.
        const auto [container, depth] = pending.back();
        pending.pop_back();
        // Exactly the limit still passes; `StrictReaderSax::open` draws the line at the same
        // depth.
        if (depth > jsonNestingLimit)
            throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path, jsonNestingRefusal());
        for (const nlohmann::json &member : *container) {
            if (member.is_structured())
                pending.emplace_back(&member, depth + 1);
        }
    }
}

QString StrictJsonShapes::childPath(const QString &path, const std::string &key)
{
    const QString name = QString::fromStdString(key);
    // No leading dot at the root: "" and "a" give "a", then "a" and "b" give "a.b".
    return path.isEmpty() ? name : path + u'.' + name;
}

QString StrictJsonShapes::indexPath(const QString &path, std::size_t index)
{
    return path + QStringLiteral("[%1]").arg(index);
}

} // namespace zelvo
