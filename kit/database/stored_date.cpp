#include "kit/database/stored_date.h"

#include <QTimeZone>

namespace zelvo {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

/// The number spelled by `count` ASCII digits at `from`, or -1 when any of them is not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + int(c - u'0');
    }
    return value;
}
} // namespace

QString formatStoredDate(const QDateTime &date)
{
    return date.toUTC().toString(kFormat);
}

std::optional<QDateTime> parseStoredDate(QStringView text)
{
    // Exactly "yyyy-MM-dd HH:mm:ss.SSS": 23 characters. Read by hand, straight into UTC: rows are read by the
    // thousand, and a parse through local time would also lose the hours a time-zone change skips.
    if (text.size() != 23 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':' || text[19] != u'.')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int millisecond = digitsAt(text, 20, 3);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || millisecond < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace zelvo
