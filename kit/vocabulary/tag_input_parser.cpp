/*
 * Scans tag text once, cutting it into pieces and checking each against the tags met so far.
 */
#include "kit/vocabulary/tag_input_parser.h"

namespace zelvo {

namespace {

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u',':
    case 0xFF0C: // ，
    case 0x3001: // 、
    case u';':
    case 0xFF1B: // ；
    case u'\n':
    case u'\r':
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList TagInputParser::parse(const QString &text, const QSet<QString> &excluding)
{
    QStringList result;
    // Starting from the excluded tags lets one lookup reject both exclusions and repeats.
    QSet<QString> seen = excluding;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // The extra round at i == size acts as a final separator, so "a,b" also yields "b".
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !isSeparator(text.at(i)))
            continue;
        // QString::trimmed drops every Unicode space, the ideographic space included, and line breaks.
        const QString tag = QStringView(text).sliced(start, i - start).trimmed().toString();
        start = i + 1;
        if (tag.isEmpty() || seen.contains(tag))
            continue;
        seen.insert(tag);
        result.append(tag);
    }
    return result;
}

} // namespace zelvo
