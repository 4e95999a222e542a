#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class QTimeZone;

namespace zelvo {

class Clock;

/// A calendar day held as its canonical "yyyy-MM-dd" text. All arithmetic happens in the Gregorian calendar in UTC on
/// the day's midnight, so the day never shifts with the user's time zone. Ordering is by the text, which for the
/// canonical spelling is chronological.
class CalendarDay
{
public:
    /// The day spelled exactly `text`: ten characters, three integers joined by "-", year 1 to 9999, a real date in
    /// canonical zero-padded spelling. Nothing for anything else (2024-02-30, 2024-3-05, " 2024-03-05", …).
    static std::optional<CalendarDay> fromRawValue(QStringView text);
    /// The day on which `instant` falls in `timeZone`.
    static CalendarDay fromDate(const QDateTime &instant, const QTimeZone &timeZone);
    /// The day of the clock's current moment in the system's time zone.
    static CalendarDay today(const Clock &clock);
    /// `today` of the system clock.
    static CalendarDay today();

    const QString &rawValue() const { return m_rawValue; }
    /// Midnight UTC at the start of the day.
    QDateTime date() const;

    /// The day `days` later (earlier for a negative count).
    CalendarDay addingDays(qint64 days) const;
    /// The day `months` later, the day of the month clamped to the last day of the resulting month.
    CalendarDay addingMonths(int months) const;
    /// The first day of this day's month.
    CalendarDay monthStart() const;
    /// The Monday on or before this day (weeks start on Monday whatever the locale).
    CalendarDay monday() const;
    /// The day of the month without a leading zero ("7" for 2025-03-07).
    QString dayNumber() const;

    friend bool operator==(const CalendarDay &a, const CalendarDay &b) { return a.m_rawValue == b.m_rawValue; }
    friend bool operator!=(const CalendarDay &a, const CalendarDay &b) { return !(a == b); }
    friend bool operator<(const CalendarDay &a, const CalendarDay &b) { return a.m_rawValue < b.m_rawValue; }
    friend bool operator>(const CalendarDay &a, const CalendarDay &b) { return b < a; }
    friend bool operator<=(const CalendarDay &a, const CalendarDay &b) { return !(b < a); }
    friend bool operator>=(const CalendarDay &a, const CalendarDay &b) { return !(a < b); }

private:
    explicit CalendarDay(QString rawValue) : m_rawValue(std::move(rawValue)) {}
    static CalendarDay fromQDate(const QDate &date);
    QDate qDate() const;

    QString m_rawValue;
};

} // namespace zelvo
