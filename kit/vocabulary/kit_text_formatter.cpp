/*
 * Scans a pattern once from left to right, copying plain characters and replacing recognized
 * placeholders. Output goes to a separate string and the index moves only over the pattern, so
 * inserted text is never scanned. The conversion letter does not select the argument's type: a
 * number given for "%@" is still written as digits.
 */
#include "kit/vocabulary/kit_text_formatter.h"

namespace zelvo {

namespace {

QString argumentText(const KitTextArgument &argument)
{
    if (const auto *text = std::get_if<QString>(&argument))
        return *text;
    return QString::number(std::get<qint64>(argument));
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString KitTextFormatter::format(QStringView format, const QList<KitTextArgument> &arguments)
{
    QString result;
    result.reserve(format.size() + 16 * arguments.size());
    qsizetype nextSequential = 0;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i];
        if (c != u'%') {
            result.append(c);
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            result.append(u'%');
            i += 2;
            continue;
        }

        // Optional position "N$", then a conversion: "@", "d", "ld" or "lld".
        qsizetype j = i + 1;
        std::optional<qsizetype> position;
        qsizetype digitsEnd = j;
        while (digitsEnd < n && isDigit(format[digitsEnd]))
            ++digitsEnd;
        // Digits count as a position only when "$" follows. In "%5d" they do not, so j stays on
        // "5", no conversion matches and the text is kept.
        if (digitsEnd > j && digitsEnd < n && format[digitsEnd] == u'$') {
            bool ok = false;
            const qsizetype value = format.sliced(j, digitsEnd - j).toLongLong(&ok);
            if (ok && value >= 1)
                position = value - 1;
            else
                position = -1; // "%0$@" or an absurd position: never matches an argument
            j = digitsEnd + 1;
        }

        qsizetype conversionEnd = -1;
        if (j < n && format[j] == u'@') {
            conversionEnd = j + 1;
        } else if (j < n && format[j] == u'd') {
            conversionEnd = j + 1;
        } else if (j + 1 < n && format[j] == u'l' && format[j + 1] == u'd') {
            conversionEnd = j + 2;
        } else if (j + 2 < n && format[j] == u'l' && format[j + 1] == u'l' && format[j + 2] == u'd') {
            conversionEnd = j + 3;
        }
        if (conversionEnd < 0) {
            // Not one of our forms: keep the '%' and go on with the next character.
            result.append(c);
            ++i;
            continue;
        }

        // Only placeholders without a position advance the counter: "%2$@ %@" with A and B gives
        // "B A". It also advances when no argument is left.
        const qsizetype index = position ? *position : nextSequential++;
        if (index >= 0 && index < arguments.size())
            result.append(argumentText(arguments.at(index)));
        else
            result.append(format.sliced(i, conversionEnd - i));
        // Resumes after the whole placeholder, whether it was filled or copied as written.
        i = conversionEnd;
    }
    return result;
}

} // namespace zelvo
