#include "kit/understanding/understanding_field_caps.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace zelvo {

namespace {

/// Where the first `count` user-perceived characters end; the text's size when it has no more.
qsizetype ufcGraphemesEnd(const QString &text, int count)
{
    if (text.size() <= count)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (int seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        position = next;
    }
    return position;
}

/// Whether the character is written without spaces between words (Chinese, Japanese, Korean), where the prompt's
/// character count is the measure: each such character counts as a word of its own.
bool ufcIsWordByItself(char32_t codePoint)
{
    switch (QChar::script(codePoint)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return true;
    default: return false;
    }
}

/// Where the `count`-th word ends, looking no further than `bound`; `bound` when a word runs past it, the text's
/// size when it ends first. Words are runs between blanks.
qsizetype ufcWordsEnd(const QString &text, int count, qsizetype bound)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    bool inWord = false;
    qsizetype position = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; position = next, next = finder.toNextBoundary()) {
        const QChar first = text.at(position);
        const char32_t codePoint = first.isHighSurrogate() && position + 1 < text.size()
                                       ? QChar::surrogateToUcs4(first, text.at(position + 1))
                                       : char32_t(first.unicode());
        if (QChar::isSpace(codePoint)) {
            if (inWord && ++seen == count)
                return position;
            inWord = false;
        } else if (ufcIsWordByItself(codePoint)) {
            if (inWord && ++seen == count)
                return position;
            inWord = false;
            if (next > bound)
                return bound;
            if (++seen == count)
                return next;
        } else {
            inWord = true;
            if (next > bound)
                return bound;
        }
    }
    return text.size();
}

} // namespace

QString UnderstandingFieldCaps::capped(const QString &text, int characters, int words)
{
    Q_ASSERT(characters > 0 && words > 0);
    const qsizetype byCharacters = ufcGraphemesEnd(text, characters);
    if (byCharacters == text.size())
        return text;
    const qsizetype wordBound = ufcGraphemesEnd(text, words * charactersPerWord);
    const qsizetype byWords = ufcWordsEnd(text, words, wordBound);
    qsizetype end = std::max(byCharacters, byWords);
    if (end == text.size())
        return text;
    // A cut between words leaves no blank behind.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

FileAnalysis UnderstandingFieldCaps::applied(FileAnalysis analysis)
{
    if (analysis.summary)
        analysis.summary = capped(*analysis.summary, summaryCharacters, summaryWords);
    if (analysis.purpose)
        analysis.purpose = capped(*analysis.purpose, labelCharacters, labelWords);
    if (analysis.topic)
        analysis.topic = capped(*analysis.topic, labelCharacters, labelWords);
    if (analysis.entities.size() > entityCount)
        analysis.entities = analysis.entities.first(entityCount);
    for (QString &entity : analysis.entities)
        entity = capped(entity, summaryCharacters, summaryWords);
    return analysis;
}

} // namespace zelvo
