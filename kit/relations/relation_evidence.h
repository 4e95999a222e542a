#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <variant>
#include <vector>

namespace zelvo {

/// The flat JSON object a detector attaches to a relation; the explanation views read it back.
class RelationEvidence final
{
public:
    RelationEvidence() = delete;

    struct Null
    {
        friend bool operator==(Null, Null) { return true; }
    };
    /// One value: a string, an integer, a list of strings, a list of lists of strings, or null.
    using Value = std::variant<QString, qint64, QStringList, std::vector<QStringList>, Null>;

    /// Compact JSON with keys in ascending order, "/" not escaped, integers as integers and non-ASCII text as
    /// UTF-8. "{}" for an empty dictionary, and for one the JSON writer refuses.
    static QString encode(const std::map<QString, Value> &entries);
};

} // namespace zelvo
