/*
 * Counts open brackets in one pass without parsing, and gives up at the first one beyond the
 * limit.
 */
#include "kit/base/json_nesting.h"

#include <QtGlobal>

namespace zelvo {

bool jsonNestingWithin(std::string_view utf8, int limit)
{
    Q_ASSERT(limit >= 0);
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // Going byte by byte is enough, since the bytes of a multi-byte UTF-8 character never equal a
    // quote, backslash or bracket.
    for (const char c : utf8) {
        // Brackets inside strings do not count, and an escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // With limit 2, [[1]] passes and [[[1]]] fails at its third bracket; limit 0 refuses
            // the first.
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            // Unbalanced closers are the parser's to refuse; they must not lend depth to what follows.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return true;
}

QString jsonNestingRefusal(int limit)
{
    return QStringLiteral("JSON nested deeper than %1 levels").arg(limit);
}

} // namespace zelvo
