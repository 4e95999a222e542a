#include "kit/relations/relation_text.h"

#include "kit/canvas_model/text_order.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <unicode/uchar.h>

namespace zelvo {

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // In ASCII every character is a cluster of its own except a carriage return before a line feed: the detectors
    // ask this of every name, and the boundary finder costs far more than the count.
    if (isAscii(text)) {
        qsizetype count = text.size();
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i - 1] == u'\r' && text[i] == u'\n')
                --count;
        }
        return count;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isAllNumeric(QStringView text)
{
    if (text.isEmpty())
        return false;
    // The only numbers in ASCII are its ten digits.
    if (isAscii(text))
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // A character is a number when its first code point has a numeric type, whatever marks follow it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QChar first = text.at(start);
        const char32_t scalar = first.isHighSurrogate() && start + 1 < end
            ? QChar::surrogateToUcs4(first, text.at(start + 1))
            : first.unicode();
        if (u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            return false;
        start = end;
    }
    return true;
}

QString trimmedOf(QStringView text, QStringView set)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && set.contains(text.at(begin)))
        ++begin;
    while (end > begin && set.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

namespace {

/// True when the text has no character that composition could change (all below U+0300, before the first
/// combining mark), so most names skip the normalisation.
bool isTriviallyComposed(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
}

} // namespace

bool composedLess(const QString &a, const QString &b)
{
    return codePointLess(isTriviallyComposed(a) ? a : a.normalized(QString::NormalizationForm_C),
                         isTriviallyComposed(b) ? b : b.normalized(QString::NormalizationForm_C));
}

} // namespace zelvo
