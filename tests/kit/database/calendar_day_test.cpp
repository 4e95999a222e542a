/*
 * Checks the text form and arithmetic of calendar days, then the visible ranges, navigation and
 * slot names of the calendar block built on them. Expected days are written as yyyy-MM-dd text and
 * parsed by one helper, so most comparisons are between CalendarDay values. The second half builds
 * a configuration from a mode and an anchor day, and compares the days it lists with
 * Monday-to-Sunday ranges worked out by hand.
 */
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/calendar_day.h"
#include "kit/base/clock.h"
#include "tests/support/scoped_environment.h"

#include <QTimeZone>

#include <stdexcept>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Throws on text that does not parse, so a mistyped day fails its test with the offending text
// instead of dereferencing an empty optional.
CalendarDay dayOf(const char *text)
{
    const std::optional<CalendarDay> parsed = CalendarDay::fromRawValue(QString::fromLatin1(text));
    if (!parsed)
        throw std::invalid_argument(text);
    return *parsed;
}

TEST(CalendarDayTest, AcceptsOnlyCanonicalRealDays)
{
    for (const char *valid : {"2024-02-29", "0999-12-31", "0001-01-01", "9999-12-31", "2025-03-07"}) {
        const auto parsed = CalendarDay::fromRawValue(QString::fromLatin1(valid));
        ASSERT_TRUE(parsed) << valid;
        EXPECT_EQ(parsed->rawValue(), QString::fromLatin1(valid));
    }
    // Several of these, such as 2024-3-007, 20240-1-01 and +024-01-01, are exactly ten characters
    // long, so a length check alone would let them through. Others have the right shape but name
    // no real day, such as 29 February in 2023 or a day in year 0000.
    for (const char *invalid : {"2023-02-29", "2024-02-30", "2024-13-01", "2024-00-10", "2024-01-00", "0000-01-01",
                                "2024-1-01", "2024-3-007", "2024/01/01", " 2024-01-01", "2024-01-01 ", "+024-01-01",
                                "2024-+1-01", "20240-1-01", "2024--1-01", "abcd-ef-gh", "", "2024-01-01T00"}) {
        EXPECT_FALSE(CalendarDay::fromRawValue(QString::fromLatin1(invalid))) << invalid;
    }
}

TEST(CalendarDayTest, DayOfAnInstantDependsOnTheTimeZone)
{
    const QDateTime instant = QDateTime(QDate(2025, 1, 1), QTime(2, 0), QTimeZone::utc());
    EXPECT_EQ(CalendarDay::fromDate(instant, QTimeZone::utc()).rawValue(), "2025-01-01");
    // New York is five hours behind UTC in January, so 02:00 on the 1st is still 21:00 on the 31st
    // there.
    EXPECT_EQ(CalendarDay::fromDate(instant, QTimeZone("America/New_York")).rawValue(), "2024-12-31");
    // Three hours earlier is 23:00 UTC on 31 December, which is 07:00 on 1 January at UTC+8.
    EXPECT_EQ(CalendarDay::fromDate(instant.addSecs(-3 * 3600), QTimeZone("Asia/Shanghai")).rawValue(), "2025-01-01");
}

TEST(CalendarDayTest, TodayIsTheClocksDayInTheSystemTimeZone)
{
    test::ScopedEnv environment;
    // TZ has to be set before today() runs, because that call takes no zone. The clock's 20:30 UTC
    // is 04:30 on the next day in Shanghai.
    environment.set("TZ", "Asia/Shanghai");
    const ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(20, 30), QTimeZone::utc()));
    EXPECT_EQ(CalendarDay::today(clock).rawValue(), "2024-03-06");
}

TEST(CalendarDayTest, DateIsMidnightUtc)
{
    EXPECT_EQ(dayOf("2025-03-07").date(), QDateTime(QDate(2025, 3, 7), QTime(0, 0), QTimeZone::utc()));
}

TEST(CalendarDayTest, ArithmeticAndDerivedDays)
{
    EXPECT_EQ(dayOf("2024-12-31").addingDays(1), dayOf("2025-01-01"));
    EXPECT_EQ(dayOf("2024-03-01").addingDays(-1), dayOf("2024-02-29"));
    // A month step falls back to the last day of a shorter target month: 31 January gives 29
    // February in 2024 but 28 February in 2023.
    EXPECT_EQ(dayOf("2024-01-31").addingMonths(1), dayOf("2024-02-29"));
    EXPECT_EQ(dayOf("2023-01-31").addingMonths(1), dayOf("2023-02-28"));
    EXPECT_EQ(dayOf("2024-03-31").addingMonths(-1), dayOf("2024-02-29"));
    EXPECT_EQ(dayOf("2024-01-15").addingMonths(-13), dayOf("2022-12-15"));
    // Weeks start on Monday, so a Sunday goes back six days rather than forward one.
    EXPECT_EQ(dayOf("2024-09-01").monday(), dayOf("2024-08-26")); // a Sunday
    EXPECT_EQ(dayOf("2024-09-02").monday(), dayOf("2024-09-02")); // a Monday
    EXPECT_EQ(dayOf("2025-03-07").monthStart(), dayOf("2025-03-01"));
    EXPECT_EQ(dayOf("2025-03-07").dayNumber(), "7");
    EXPECT_EQ(dayOf("2025-03-17").dayNumber(), "17");
}

TEST(CalendarDayTest, ArithmeticStaysInsideTheFourDigitYears)
{
    EXPECT_EQ(dayOf("9999-12-31").addingDays(1), dayOf("9999-12-31"));
    EXPECT_EQ(dayOf("0001-01-01").addingDays(-1), dayOf("0001-01-01"));
    // An overflowing month step gives the last supported day, not the unchanged input.
    EXPECT_EQ(dayOf("9999-12-15").addingMonths(1), dayOf("9999-12-31"));
}

// Text order matches date order because the year, month and day are zero-padded and run from
// largest to smallest unit.
TEST(CalendarDayTest, OrdersByText)
{
    EXPECT_LT(dayOf("2024-12-31"), dayOf("2025-01-01"));
    EXPECT_FALSE(dayOf("2025-01-01") < dayOf("2025-01-01"));
    EXPECT_NE(dayOf("2025-01-01"), dayOf("2025-01-02"));
}

struct MonthView
{
    const char *anchor;
    const char *first;
    const char *last;
    qsizetype count;
};

TEST(CalendarBlockConfigurationTest, MonthViewCoversWholeMondayWeeks)
{
    // February 2021 runs exactly from a Monday to a Sunday and needs four weeks. September 2024
    // starts on a Sunday and ends on a Monday, so both ends spill over and it takes six weeks, 42
    // days.
    for (const MonthView &view : {MonthView{"2021-02-14", "2021-02-01", "2021-02-28", 28},
                                  MonthView{"2024-09-30", "2024-08-26", "2024-10-06", 42},
                                  MonthView{"2025-01-01", "2024-12-30", "2025-02-02", 35},
                                  MonthView{"2026-03-10", "2026-02-23", "2026-04-05", 42}}) {
        const CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Month, dayOf(view.anchor));
        const QList<CalendarDay> days = config.days();
        // This check must stop the test on failure, since first() and last() need a non-empty
        // list.
        ASSERT_EQ(days.size(), view.count) << view.anchor;
        EXPECT_EQ(days.first(), dayOf(view.first)) << view.anchor;
        EXPECT_EQ(days.last(), dayOf(view.last)) << view.anchor;
        for (qsizetype i = 1; i < days.size(); ++i)
            EXPECT_EQ(days[i], days[i - 1].addingDays(1));
    }
}

TEST(CalendarBlockConfigurationTest, WeekViewAndItsNavigation)
{
    CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Week, dayOf("2025-01-01"));
    config.focusedSlot = QStringLiteral("2025-01-02");
    const QList<CalendarDay> days = config.days();
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), dayOf("2024-12-30"));
    EXPECT_EQ(days.last(), dayOf("2025-01-05"));

    // Navigation moves the anchor by seven days and does not snap it to Monday: Wednesday 1
    // January becomes Wednesday 8 January. Only days() aligns to the week.
    const CalendarBlockConfiguration next = config.navigated(1);
    EXPECT_EQ(next.weekStart, dayOf("2025-01-08"));
    EXPECT_EQ(next.mode, CalendarBlockConfiguration::Mode::Week);
    EXPECT_FALSE(next.focusedSlot);
    EXPECT_EQ(config.navigated(-1).weekStart, dayOf("2024-12-25"));

    // A day passed as second argument replaces the anchor, while the mode is kept and the focused
    // slot is dropped.
    const CalendarBlockConfiguration today = config.navigated(0, dayOf("2030-06-15"));
    EXPECT_EQ(today.weekStart, dayOf("2030-06-15"));
    EXPECT_EQ(today.mode, CalendarBlockConfiguration::Mode::Week);
    EXPECT_FALSE(today.focusedSlot);
}

TEST(CalendarBlockConfigurationTest, MonthNavigationLandsOnFirstOfMonth)
{
    CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Month, dayOf("2024-01-31"));
    config.focusedSlot = QStringLiteral("later");
    // Landing on the 1st keeps short months from mattering: 31 January plus one month is 1
    // February.
    EXPECT_EQ(config.navigated(1).weekStart, dayOf("2024-02-01"));
    EXPECT_EQ(config.navigated(-13).weekStart, dayOf("2022-12-01"));
    EXPECT_FALSE(config.navigated(1).focusedSlot);
    EXPECT_EQ(config.navigated(1).mode, CalendarBlockConfiguration::Mode::Month);
}

TEST(CalendarBlockConfigurationTest, SlotOfADay)
{
    const CalendarBlockConfiguration config(CalendarBlockConfiguration::Mode::Month, dayOf("2026-03-10"));
    // The March 2026 grid runs from 23 February to 5 April. Days inside it, including those of the
    // neighbouring months, get their own text as slot, and days outside fall into the two
    // catch-all slots.
    EXPECT_EQ(config.slotFor(dayOf("2026-02-22")), QStringLiteral("earlier"));
    EXPECT_EQ(config.slotFor(dayOf("2026-02-23")), QStringLiteral("2026-02-23"));
    EXPECT_EQ(config.slotFor(dayOf("2026-04-05")), QStringLiteral("2026-04-05"));
    EXPECT_EQ(config.slotFor(dayOf("2026-04-06")), QStringLiteral("later"));
    EXPECT_FALSE(config.slotFor(std::nullopt));
}

} // namespace
} // namespace zelvo
