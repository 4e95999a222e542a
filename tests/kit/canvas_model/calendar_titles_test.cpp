/*
 * Checks how calendar days and view configurations turn into display texts, and how a calendar
 * configuration turns into the stages of a block. Some tests pass the localization as an argument;
 * the others read it from the process-wide text bundle, so they must install a known bundle first
 * and restore the old one afterwards. The stage tests build on the title tests, as stage names are
 * the same earlier, day and later titles. Expected values cluster around the turn of the year,
 * where the year has to appear or vanish.
 */
#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Mode = CalendarBlockConfiguration::Mode;

// The text must be a valid day, since the parsed optional is dereferenced without a check.
CalendarDay day(const char *text)
{
    return *CalendarDay::fromRawValue(QString::fromLatin1(text));
}

TEST(CalendarTitles, TemplatesInBothLocalizations)
{
    struct Case
    {
        const char *day;
        const char *dateTemplate;
        const char *zhHans;
        const char *english;
    };
    // A template names the fields, not their order: "EEE Md" gives "12/30周一" in Chinese, with the
    // weekday last, but "Mon, 12/30" in English.
    const Case cases[] = {
        {"2024-12-30", "EEE", "周一", "Mon"},
        {"2024-12-30", "Md", "12/30", "12/30"},
        {"2024-12-30", "yMMMd", "2024年12月30日", "Dec 30, 2024"},
        {"2024-12-30", "yMMMM", "2024年12月", "December 2024"},
        {"2024-12-30", "MMMd", "12月30日", "Dec 30"},
        {"2024-12-30", "EEE Md", "12/30周一", "Mon, 12/30"},
        // The calendar is proleptic Gregorian: no Julian dates before 1582.
        {"1000-03-01", "yMMMd", "1000年3月1日", "Mar 1, 1000"},
        {"0001-01-01", "EEE", "周一", "Mon"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CalendarTitles::localizedTitle(day(c.day), QString::fromLatin1(c.dateTemplate), "zh-Hans"),
                  QString::fromUtf8(c.zhHans))
            << c.day << " " << c.dateTemplate;
        EXPECT_EQ(CalendarTitles::localizedTitle(day(c.day), QString::fromLatin1(c.dateTemplate), "en"),
                  QString::fromUtf8(c.english))
            << c.day << " " << c.dateTemplate;
    }
}

TEST(CalendarTitles, TitlesDoNotFollowTheLocalTimeZone)
{
    const QByteArray previous = qgetenv("TZ");
    // The two zones are 14 hours ahead of UTC and 11 behind it. A title that went through local
    // time could slip to 6 or 8 March in one of them.
    qputenv("TZ", "Pacific/Kiritimati");
    const QString far = CalendarTitles::localizedTitle(day("2025-03-07"), "yMMMd", "en");
    qputenv("TZ", "Pacific/Pago_Pago");
    const QString behind = CalendarTitles::localizedTitle(day("2025-03-07"), "yMMMd", "en");
    // A null value means the variable was not set, which differs from set but empty, so it must be
    // unset again and not written back as an empty string.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    EXPECT_EQ(far, "Mar 7, 2025");
    EXPECT_EQ(behind, "Mar 7, 2025");
}

// The configuration's titles in the preferred localization, here "zh-Hans": without catalogs the source texts show.
class CalendarViewTitles : public testing::Test
{
protected:
    void SetUp() override { m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback()); }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(CalendarViewTitles, NavigationAndStripTitles)
{
    struct Case
    {
        Mode mode;
        const char *anchor;
        const char *title;
        const char *earlier;
        const char *later;
    };
    // The earlier title names the first day shown and the later title the first day after the
    // view. The year appears when it differs from the anchor's: the same week reads "2024年12月30日前"
    // when anchored on 2025-01-01, but "12月30日前" when anchored on 2024-12-30, where the later
    // title gains the year instead. Month views differ in length: January 2025 takes five weeks,
    // September 2024 six, from 26 August to 6 October.
    const Case cases[] = {
        // The January view starts on 30 December 2024, another year, and runs to 2 February.
        {Mode::Month, "2025-01-15", "2025年1月", "2024年12月30日前", "2月3日起"},
        {Mode::Week, "2025-01-01", "2024年12月30日 – 2025年1月5日", "2024年12月30日前", "1月6日起"},
        {Mode::Week, "2024-12-30", "2024年12月30日 – 2025年1月5日", "12月30日前", "2025年1月6日起"},
        {Mode::Month, "2024-09-01", "2024年9月", "8月26日前", "10月7日起"},
    };
    for (const Case &c : cases) {
        const CalendarBlockConfiguration config(c.mode, day(c.anchor));
        EXPECT_EQ(CalendarTitles::title(config), QString::fromUtf8(c.title)) << c.anchor;
        EXPECT_EQ(CalendarTitles::earlierTitle(config), QString::fromUtf8(c.earlier)) << c.anchor;
        EXPECT_EQ(CalendarTitles::laterTitle(config), QString::fromUtf8(c.later)) << c.anchor;
    }
}

TEST_F(CalendarViewTitles, StagesListEarlierTheDaysAndLater)
{
    const CalendarBlockConfiguration week(Mode::Week, day("2025-01-01"));
    const QList<BlockConfig::Stage> weekStages = CalendarBlockStages::stages(week);
    // Seven days plus one stage on either side. Day stages use the raw day as id, so a member's
    // slot can be matched against it.
    ASSERT_EQ(weekStages.size(), 9);
    EXPECT_EQ(weekStages[0], (BlockConfig::Stage{"earlier", "2024年12月30日前", std::nullopt, std::nullopt}));
    EXPECT_EQ(weekStages[1], (BlockConfig::Stage{"2024-12-30", "12/30周一", std::nullopt, std::nullopt}));
    EXPECT_EQ(weekStages[7], (BlockConfig::Stage{"2025-01-05", "1/5周日", std::nullopt, std::nullopt}));
    EXPECT_EQ(weekStages[8], (BlockConfig::Stage{"later", "1月6日起", std::nullopt, std::nullopt}));

    const CalendarBlockConfiguration month(Mode::Month, day("2024-09-30"));
    const QList<BlockConfig::Stage> monthStages = CalendarBlockStages::stages(month);
    // September 2024 begins on a Sunday and so needs six full weeks: 42 days and the two outer
    // stages make 44. Index 42 is therefore the last day.
    ASSERT_EQ(monthStages.size(), 44);
    // In a month view the day's name leaves out the weekday that a week view shows.
    EXPECT_EQ(monthStages[1], (BlockConfig::Stage{"2024-08-26", "8/26", std::nullopt, std::nullopt}));
    EXPECT_EQ(monthStages[42].id, "2024-10-06");
}

TEST_F(CalendarViewTitles, LayoutConfigReplacesStagesOnlyForCalendars)
{
    BlockConfig flow({{QStringLiteral("s1"), QStringLiteral("A"), std::nullopt, std::nullopt}});
    EXPECT_EQ(CalendarBlockStages::layoutConfig(flow), flow);

    // The copy keeps the stage "s1", so the comparison below also proves that stored stages give
    // way to the calendar's own and are not merged with them.
    BlockConfig calendar = flow;
    calendar.calendar.emplace(Mode::Week, day("2025-01-01"));
    const BlockConfig laidOut = CalendarBlockStages::layoutConfig(calendar);
    EXPECT_EQ(laidOut.calendar, calendar.calendar);
    EXPECT_EQ(laidOut.stages, CalendarBlockStages::stages(*calendar.calendar));
}

TEST(CalendarTitles, ViewTitlesFollowThePreferredLocalization)
{
    const auto englishOnly = KitLocalization::bundle()->subBundle(QStringLiteral("en"));
    // This has to come before the bundle is replaced: a failed ASSERT leaves the test at once, and
    // the process would keep the wrong bundle.
    ASSERT_TRUE(englishOnly) << "the English catalog is not embedded";
    const auto previous = KitLocalization::replaceBundleForTesting(englishOnly);
    const CalendarBlockConfiguration month(Mode::Month, day("2025-01-15"));
    // The texts are stored while the English bundle is installed, and the old bundle is back
    // before anything is compared.
    const QString title = CalendarTitles::title(month);
    const QString earlier = CalendarTitles::earlierTitle(month);
    const QString dayStage = CalendarBlockStages::stages(CalendarBlockConfiguration(Mode::Week, day("2025-01-01")))[1].name;
    KitLocalization::replaceBundleForTesting(previous);

    EXPECT_EQ(title, "January 2025");
    // The format is the catalog's; the day inside it is formatted in English.
    EXPECT_TRUE(earlier.contains(QStringLiteral("Dec 30, 2024"))) << earlier.toStdString();
    // The Chinese suffix would show up here if the format had fallen back to the source text.
    EXPECT_FALSE(earlier.contains(u'前')) << earlier.toStdString();
    EXPECT_EQ(dayStage, "Mon, 12/30");
}

} // namespace
} // namespace zelvo
