/*
 * Pins the exact text in which JSON values and dates are stored, and checks that the text reads
 * back as the same value. Dates are written in UTC with three millisecond digits, and the parser
 * is held to that one form. The hand-written date formatter is compared with Qt's own formatting
 * over edge dates.
 */
#include "kit/database/stored_date.h"
#include "kit/database/stored_json.h"
#include "tests/support/scoped_environment.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace zelvo {
namespace {

TEST(StoredJson, SortsKeysEscapesSlashesAndKeepsUnicode)
{
    // The keys are out of order at both levels. They come out as alpha, zeta, 中, since the
    // non-ASCII key sorts after the ASCII ones, with a before b inside it.
    const nlohmann::json value = {{"zeta", 1}, {"alpha", "a/b"}, {"中", {{"b", true}, {"a", nullptr}}}};
    EXPECT_EQ(dumpStoredJson(value), QStringLiteral(R"({"alpha":"a\/b","zeta":1,"中":{"a":null,"b":true}})"));
    EXPECT_EQ(parseStoredJson(dumpStoredJson(value)), value);
}

TEST(StoredJson, RefusesNonFiniteNumbersAnywhere)
{
    const double cases[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    // nlohmann's own dump writes such numbers as null, which would lose the value silently. The
    // bad number sits in an array and two objects deep, so a check of the top level alone would
    // miss it.
    for (double bad : cases) {
        EXPECT_THROW(dumpStoredJson(nlohmann::json::array({1, bad})), std::invalid_argument);
        EXPECT_THROW(dumpStoredJson({{"nested", {{"x", bad}}}}), std::invalid_argument);
    }
}

TEST(StoredDate, FormatsInUtcAndParsesOnlyTheStoredForm)
{
    // The offset is one hour east, so 01:02:03.004 on this clock is 00:02:03.004 in UTC.
    const QDateTime local(QDate(2024, 1, 1), QTime(1, 2, 3, 4), QTimeZone(3600));
    EXPECT_EQ(formatStoredDate(local), QStringLiteral("2024-01-01 00:02:03.004"));
    const auto parsed = parseStoredDate(u"2024-01-01 00:02:03.004");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, local);
    // Some of these have the right length and fail on content alone: "2024-1-01 00:02:03.0045" is
    // 23 characters long, but its separators are in the wrong places.
    for (const char16_t *bad : {u"2024-01-01", u"2024-01-01 00:02:03", u"2024-02-30 00:00:00.000", u"garbage",
                                u"2024-01-01T00:02:03.004", u"2024-01-01 24:00:00.000", u"2024-01-01 00:60:00.000",
                                u"2024-01-01 00:02:03.0a4", u"+024-01-01 00:02:03.004", u"2024-1-01 00:02:03.0045",
                                u"0000-01-01 00:00:00.000"})
        EXPECT_FALSE(parseStoredDate(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

// The stored form is written by hand: it must agree with Qt's formatting of the same pattern, padding and all, and
// read back as the same instant.
TEST(StoredDate, WritesWhatTheFormatPatternWrites)
{
    // The third case checks padding and offset together: 09:05:07.080 at nine and a half hours
    // west is 18:35:07.080 in UTC.
    const QDateTime cases[] = {
        QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(2024, 2, 29), QTime(9, 5, 7, 80), QTimeZone(-9 * 3600 - 1800)),
        QDateTime(QDate(2024, 12, 31), QTime(23, 30), QTimeZone(-3600)), // the next year in UTC
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()), // beyond four digits: Qt's own form
    };
    for (const QDateTime &date : cases) {
        const QString expected = date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        EXPECT_EQ(formatStoredDate(date), expected) << date.toString(Qt::ISODateWithMs).toStdString();
        // Only a text of the pattern's 23 characters is read back; a longer one is compared as
        // text alone.
        if (expected.size() == 23)
            EXPECT_EQ(parseStoredDate(formatStoredDate(date)), date);
    }
}

TEST(StoredDate, ParsesTimesThatTheLocalClockSkips)
{
    // 02:30 does not exist on the local clock of that night in Berlin; as a UTC time it is an ordinary one.
    test::ScopedEnv environment;
    // Set before parsing, so that a parser going through local time would meet the gap and return
    // another instant.
    environment.set("TZ", "Europe/Berlin");
    const auto parsed = parseStoredDate(u"2024-03-31 02:30:00.000");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone::utc()));
    EXPECT_EQ(formatStoredDate(*parsed), QStringLiteral("2024-03-31 02:30:00.000"));
}

} // namespace
} // namespace zelvo
