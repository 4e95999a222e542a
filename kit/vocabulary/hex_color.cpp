#include "kit/vocabulary/hex_color.h"

#include <QTextBoundaryFinder>

namespace zelvo {
namespace {

// Horizontal white space only: a trailing line break stays and makes the text too long.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

int graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Unsigned base-16 parse with one optional sign, as the standard integer parsing does: a minus sign is only
// accepted for the value zero.
std::optional<quint32> parseHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    if (value > 0xFFFFFFFFull || (negative && value != 0))
        return std::nullopt;
    return quint32(value);
}

} // namespace

std::optional<QColor> colorFromHexString(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    QStringView digits = text.mid(begin, end - begin);
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (graphemeCount(digits) != 6)
        return std::nullopt;
    const std::optional<quint32> value = parseHex(digits);
    if (!value)
        return std::nullopt;
    return QColor::fromRgb(int((*value >> 16) & 0xFF), int((*value >> 8) & 0xFF), int(*value & 0xFF));
}

} // namespace zelvo
