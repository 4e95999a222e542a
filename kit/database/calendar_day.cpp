#include "kit/database/calendar_day.h"

#include "kit/base/clock.h"

#include <QTimeZone>

#include <algorithm>

namespace zelvo {

namespace {

QString canonicalText(int year, int month, int day)
{
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

} // namespace

std::optional<CalendarDay> CalendarDay::fromRawValue(QStringView text)
{
    if (text.size() != 10)
        return std::nullopt;
    // Pieces that are not base-10 integers are skipped; exactly three must remain.
    QList<int> numbers;
    for (QStringView piece : text.split(u'-', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        if (ok)
            numbers.append(value);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const int year = numbers[0];
    const int month = numbers[1];
    const int day = numbers[2];
    if (year < 1 || year > 9999)
        return std::nullopt;
    // A date the calendar would roll over (the 30th of February) is not valid here, and neither is a spelling that
    // differs from the canonical one (unpadded, signed).
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const QString canonical = canonicalText(date.year(), date.month(), date.day());
    if (canonical != text)
        return std::nullopt;
    return CalendarDay(canonical);
}

CalendarDay CalendarDay::fromDate(const QDateTime &instant, const QTimeZone &timeZone)
{
    return fromQDate(instant.toTimeZone(timeZone).date());
}

CalendarDay CalendarDay::today(const Clock &clock)
{
    return fromDate(clock.now(), QTimeZone::systemTimeZone());
}

CalendarDay CalendarDay::today()
{
    return today(*Clock::system());
}

CalendarDay CalendarDay::fromQDate(const QDate &date)
{
    // Arithmetic past the ends of the representable range stays at its ends, so that every day keeps a valid
    // four-digit spelling.
    static const QDate first(1, 1, 1);
    static const QDate last(9999, 12, 31);
    const QDate clamped = !date.isValid() ? first : std::clamp(date, first, last);
    return CalendarDay(canonicalText(clamped.year(), clamped.month(), clamped.day()));
}

QDate CalendarDay::qDate() const
{
    return QDate(m_rawValue.left(4).toInt(), m_rawValue.mid(5, 2).toInt(), m_rawValue.mid(8, 2).toInt());
}

QDateTime CalendarDay::date() const
{
    return QDateTime(qDate(), QTime(0, 0), QTimeZone::utc());
}

CalendarDay CalendarDay::addingDays(qint64 days) const
{
    return fromQDate(qDate().addDays(days));
}

CalendarDay CalendarDay::addingMonths(int months) const
{
    // QDate::addMonths clamps the day to the end of the resulting month, as wanted (31 January + 1 month is the
    // last day of February).
    return fromQDate(qDate().addMonths(months));
}

CalendarDay CalendarDay::monthStart() const
{
    return CalendarDay(m_rawValue.left(7) + QStringLiteral("-01"));
}

CalendarDay CalendarDay::monday() const
{
    // Qt numbers Monday 1 … Sunday 7.
    return addingDays(-(qDate().dayOfWeek() - 1));
}

QString CalendarDay::dayNumber() const
{
    return QString::number(m_rawValue.right(2).toInt());
}

} // namespace zelvo
