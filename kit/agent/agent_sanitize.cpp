/*
 * Replaces characters one code point at a time and shortens text by grapheme cluster. sanitize()
 * joins surrogate pairs, asks the helper for a replacement and encodes the answer as UTF-16 again.
 * cut() only looks for a boundary and changes no character.
 */
#include "kit/agent/agent_sanitize.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace zelvo {

namespace {

char32_t agentSanitizeReplacement(char32_t codePoint)
{
    if (codePoint == 0xFF5C)
        return U'|';
    // U+2028 and U+2029 need this test, being separators (Zl, Zp) that the category check below
    // would let through.
    if ((codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029)
        return U' ';
    const QChar::Category category = QChar::category(codePoint);
    if (category == QChar::Other_Control || category == QChar::Other_Format)
        return U' ';
    return codePoint;
}

} // namespace

QString AgentSanitize::sanitize(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        char32_t codePoint = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            // A lone half of a pair is no character at all; it could not be sent as UTF-8 either.
            codePoint = QChar::ReplacementCharacter;
        }
        const char32_t out = agentSanitizeReplacement(codePoint);
        if (QChar::requiresSurrogates(out)) {
            result.append(QChar(QChar::highSurrogate(out)));
            result.append(QChar(QChar::lowSurrogate(out)));
        } else {
            result.append(QChar(char16_t(out)));
        }
    }
    return result;
}

QString AgentSanitize::cut(const QString &text, int limit, bool *wasCut)
{
    Q_ASSERT(limit >= 0);
    if (wasCut)
        *wasCut = false;
    // No text of `limit` UTF-16 units or fewer can hold more than `limit` characters.
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < limit; ++count) {
        end = finder.toNextBoundary();
        if (end < 0)
            return text;
    }
    // Exactly `limit` characters is no cut. "e", a combining accent and "x" have boundaries at 2
    // and 3: limit 2 returns everything, limit 1 returns the accented letter whole.
    if (end >= text.size())
        return text;
    if (wasCut)
        *wasCut = true;
    return text.left(end);
}

// Sanitizing first matters for the count: a joined emoji pair is one character, but three once its
// joiner is a blank.
QString AgentSanitize::clip(const QString &text, int limit)
{
    return cut(sanitize(text), limit);
}

} // namespace zelvo
