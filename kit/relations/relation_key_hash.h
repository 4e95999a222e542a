#pragma once

#include <QString>

namespace zelvo {

/// The short stable hash that keeps natural keys from growing with the length of a path or name.
class RelationKeyHash final
{
public:
    RelationKeyHash() = delete;

    /// The first 8 bytes of the SHA-256 of the text's UTF-8 bytes as 16 lower-case hexadecimal digits.
    static QString stable(const QString &text);
};

} // namespace zelvo
