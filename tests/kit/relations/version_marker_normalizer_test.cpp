#include "kit/relations/version_marker_normalizer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <thread>

namespace zelvo {
namespace {

using N = VersionMarkerNormalizer;
using M = N::Marker;
using S = N::Strength;
using Stamp = N::CalendarStamp;

struct NormalizeCase
{
    const char *baseName;
    const char *stem;
    std::vector<M> markers;
    std::optional<S> strength;
    std::optional<Stamp> stamp;
};

TEST(VersionMarkerNormalizer, RuleTable)
{
    const NormalizeCase cases[] = {
        {"Report (1)", "report", {M::ParenCopy}, S::Strong, {}},
        {"Report（2）", "report", {M::ParenCopy}, S::Strong, {}},
        {"Copy of Budget", "budget", {M::CopyOfPrefix}, S::Strong, {}},
        {"budget copy 2", "budget", {M::CopyMark}, S::Strong, {}},
        {"计划的副本", "计划", {M::Fuben}, S::Strong, {}},
        // The status word goes in the first pass, the version number in the second.
        {"报告_v2_final", "报告", {M::StatusWord, M::VNumber}, S::Strong, {}},
        {"plan v1.2.3", "plan", {M::VNumber}, S::Strong, {}},
        {"方案第3版", "方案", {M::ChineseEdition}, S::Strong, {}},
        {"方案（二稿）", "方案", {M::ChineseEdition}, S::Strong, {}},
        {"方案 2024-03-05", "方案", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        {"方案2024年3月", "方案", {M::DateStamp}, S::Weak, Stamp{2024, 3, std::nullopt}},
        {"report 202403", "report", {M::DateStamp}, S::Weak, Stamp{2024, 3, std::nullopt}},
        {"report_v20240305", "report", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        {"报告2", "报告", {M::BareTrailingNumber}, S::Weak, {}},
        {"report2", "report2", {}, {}, {}},
        {"report 2", "report", {M::BareTrailingNumber}, S::Weak, {}},
        {"IMG_1234", "img_1234", {}, {}, {}},
        {"threshold", "thresh", {M::StatusWord}, S::Strong, {}},
        {"renew", "re", {M::StatusWord}, S::Strong, {}},
        // A strip that would leave fewer than two characters is refused; the final trim still takes the bracket.
        {"a (1)", "a (1", {}, {}, {}},
        {"2024-01-15", "2024", {M::BareTrailingNumber, M::BareTrailingNumber}, S::Weak, {}},
        // The day is not compared with the length of the month.
        {"report 2024-02-31", "report", {M::DateStamp}, S::Weak, Stamp{2024, 2, 31}},
        {"final", "final", {}, {}, {}},
        {"  Spaced Name  ", "spaced name", {}, {}, {}},
        // Full-width digits are digits to the expressions.
        {"方案 v２", "方案", {M::VNumber}, S::Strong, {}},
        {"report final 2024-01-15", "report", {M::DateStamp, M::StatusWord}, S::Strong, Stamp{2024, 1, 15}},
        // Decomposed input is composed first.
        {"Cafe\xCC\x81 (3)", "caf\xC3\xA9", {M::ParenCopy}, S::Strong, {}},
    };
    for (const NormalizeCase &c : cases) {
        SCOPED_TRACE(c.baseName);
        const N::StripResult result = N::normalize(QString::fromUtf8(c.baseName));
        EXPECT_EQ(result.stem, QString::fromUtf8(c.stem));
        EXPECT_EQ(result.markers, c.markers);
        EXPECT_EQ(result.strength, c.strength);
        EXPECT_EQ(result.calendarStamp, c.stamp);
    }
}

// Names at the edges of what a quick look at the text decides (where a year may start, letters outside ASCII that
// match English ones regardless of case, separators beyond ASCII), each also against trying every rule.
TEST(VersionMarkerNormalizer, NamesAtTheEdgesOfTheQuickLooks)
{
    const NormalizeCase cases[] = {
        {"Report 2024-03-05", "report", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        // The date would leave one character: the numbers go one by one instead.
        {"x 2024-03-05", "x 2024", {M::BareTrailingNumber, M::BareTrailingNumber}, S::Weak, {}},
        {"xy 2024-03-05", "xy", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        {"notes_20240305", "notes", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        {"plan 2024.3.5", "plan", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        {"plan2024-3", "plan", {M::DateStamp}, S::Weak, Stamp{2024, 3, std::nullopt}},
        {"plan 202403", "plan", {M::DateStamp}, S::Weak, Stamp{2024, 3, std::nullopt}},
        {"plan 2024-3-5\xE6\x97\xA5", "plan", {M::DateStamp}, S::Weak, Stamp{2024, 3, 5}},
        {"plan 20240305 v2", "plan", {M::VNumber, M::DateStamp}, S::Strong, Stamp{2024, 3, 5}},
        // A long s and a Kelvin sign are an "s" and a "k" to the expressions.
        {"plan ver\xC5\xBFion 2", "plan", {M::VNumber}, S::Strong, {}},
        {"plan ba\xE2\x84\xAA", "plan", {M::StatusWord}, S::Strong, {}},
        {"报告 late\xC5\xBFt", "报告", {M::StatusWord}, S::Strong, {}},
        {"方案_修订版", "方案", {M::StatusWord}, S::Strong, {}},
        {"方案 ver\xC5\xBFion \xF0\x9D\x9F\x90", "方案", {M::VNumber}, S::Strong, {}},
        {"plan COPY 2", "plan", {M::CopyMark}, S::Strong, {}},
        {"COPY  OF  plan", "plan", {M::CopyOfPrefix}, S::Strong, {}},
        {"plan FINAL", "plan", {M::StatusWord}, S::Strong, {}},
        {"\xE6\x96\xB9\xE6\xA1\x88\xEF\xBC\x88\xE4\xBA\x8C\xE7\xA8\xBF\xEF\xBC\x89", "\xE6\x96\xB9\xE6\xA1\x88",
         {M::ChineseEdition}, S::Strong, {}},
        {"合同的副本", "合同", {M::Fuben}, S::Strong, {}},
        {"报告_终版", "报告", {M::StatusWord}, S::Strong, {}},
        // A full-width digit is a digit to the expressions.
        {"报告 ２", "报告", {M::BareTrailingNumber}, S::Weak, {}},
        {"Café (2)", "café", {M::ParenCopy}, S::Strong, {}},
        {"Cafe\xCC\x81 v2", "caf\xC3\xA9", {M::VNumber}, S::Strong, {}},
        {"Résumé_final", "résumé", {M::StatusWord}, S::Strong, {}},
        {"Übersicht 2024-03", "übersicht", {M::DateStamp}, S::Weak, Stamp{2024, 3, std::nullopt}},
        {"IMG_1234 (1)", "img_1234", {M::ParenCopy}, S::Strong, {}},
        {"plan\t(1)", "plan", {M::ParenCopy}, S::Strong, {}},
        // A no-break space is white space to the expressions.
        {"plan\xC2\xA0v2", "plan", {M::VNumber}, S::Strong, {}},
        {"plan 1234", "plan 1234", {}, {}, {}},
        {"plan_123", "plan", {M::BareTrailingNumber}, S::Weak, {}},
        {"report.v2", "report", {M::VNumber}, S::Strong, {}},
        {"tv 2", "tv", {M::BareTrailingNumber}, S::Weak, {}},
        {"plan v2 (1)", "plan", {M::ParenCopy, M::VNumber}, S::Strong, {}},
        {"12 (1)", "12", {M::ParenCopy}, S::Strong, {}},
        // Before a last line break "$" matches too; the text of such a name is left as it is.
        {"plan (1)\nx", "plan (1)\nx", {}, {}, {}},
    };
    for (const NormalizeCase &c : cases) {
        SCOPED_TRACE(c.baseName);
        const QString name = QString::fromUtf8(c.baseName);
        const N::StripResult result = N::normalize(name);
        EXPECT_EQ(result.stem, QString::fromUtf8(c.stem));
        EXPECT_EQ(result.markers, c.markers);
        EXPECT_EQ(result.strength, c.strength);
        EXPECT_EQ(result.calendarStamp, c.stamp);
        EXPECT_EQ(result, N::normalizeByEveryRule(name));
    }
    // Names ending in a line break, whose markers sit before it.
    for (const char *name : {"plan v2\n", "plan (1)\n", "plan copy\n", "plan 2024-03-05\n", "plan_2\n", "报告2\n"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(N::normalize(QString::fromUtf8(name)), N::normalizeByEveryRule(QString::fromUtf8(name)));
    }
}

TEST(VersionMarkerNormalizer, CalendarStampReaders)
{
    const struct
    {
        const char *text;
        std::optional<Stamp> stamp;
    } cases[] = {
        {"x 2024-03-05", Stamp{2024, 3, 5}},
        {"x 2024.3.5", Stamp{2024, 3, 5}},
        {"x2024年3月5日", Stamp{2024, 3, 5}},
        {"x 2024-03", Stamp{2024, 3, std::nullopt}},
        {"x 202403", Stamp{2024, 3, std::nullopt}},
        {"x v2024-12-31", Stamp{2024, 12, 31}},
        {"x 2024-13-01", std::nullopt},
        {"x 1999-03-05", std::nullopt},
        {"2024-03-05 x", std::nullopt},
        {"nothing", std::nullopt},
        // Full-width digits match the expressions but are no numbers.
        {"x ２０２４-０３-０５", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(N::calendarStamp(QString::fromUtf8(c.text)), c.stamp);
    }
}

TEST(VersionMarkerNormalizer, StampOrderPutsAMonthBeforeItsDays)
{
    const Stamp month{2024, 3, std::nullopt};
    EXPECT_LT(month, (Stamp{2024, 3, 1}));
    EXPECT_LT((Stamp{2024, 2, 28}), month);
    EXPECT_EQ(month, (Stamp{2024, 3, std::nullopt}));
    EXPECT_NE(month, (Stamp{2024, 3, 1}));
    EXPECT_EQ(calendarStampText(month), QStringLiteral("2024-03"));
    EXPECT_EQ(calendarStampText(Stamp{2024, 3, 5}), QStringLiteral("2024-03-05"));
}

TEST(VersionMarkerNormalizer, MarkerNamesRoundTrip)
{
    EXPECT_EQ(N::allMarkers().size(), 9);
    for (M marker : N::allMarkers())
        EXPECT_EQ(N::markerFromRawValue(N::markerRawValue(marker)), marker);
    EXPECT_EQ(N::markerRawValue(M::VNumber), QString::fromUtf8("v 版本号"));
    EXPECT_EQ(N::markerFromRawValue(u"v版本号"), std::nullopt);
}

TEST(VersionMarkerNormalizer, SerialNamesAndPackageFolders)
{
    EXPECT_TRUE(N::isSerialFamily(QStringLiteral("img_1234")));
    EXPECT_TRUE(N::isSerialFamily(QStringLiteral("  screenshot")));
    EXPECT_FALSE(N::isSerialFamily(QStringLiteral("my screenshot")));
    EXPECT_TRUE(N::isSerialFamily(QString::fromUtf8("微信图片_2024")));

    EXPECT_TRUE(N::isInsideBundle(QStringLiteral("/Users/me/Pictures/Photos Library.photoslibrary/originals")));
    EXPECT_TRUE(N::isInsideBundle(QStringLiteral("/talks/Talk.KEY")));
    EXPECT_FALSE(N::isInsideBundle(QStringLiteral("/home/me/monkey")));
    EXPECT_FALSE(N::isInsideBundle(QStringLiteral("/")));
    EXPECT_EQ(N::bundleSuffixes().size(), 26);
    EXPECT_EQ(N::serialPrefixes().size(), 37);
}

TEST(VersionMarkerNormalizer, VersionNumberReaders)
{
    const auto captured = [](const QRegularExpression &expression, const char *text) {
        return expression.match(QString::fromUtf8(text)).captured(1);
    };
    EXPECT_EQ(captured(N::versionNumberRegex(), "plan V2.txt"), QStringLiteral("2"));
    EXPECT_EQ(captured(N::versionNumberRegex(), "plan version_10.txt"), QStringLiteral("10"));
    EXPECT_EQ(captured(N::versionNumberRegex(), "review.txt"), QString());
    EXPECT_EQ(captured(N::parenNumberRegex(), "plan (copy 3)"), QStringLiteral("3"));
    EXPECT_EQ(captured(N::parenNumberRegex(), "plan（4） "), QStringLiteral("4"));
}

TEST(VersionMarkerNormalizer, SafeFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (N::normalize(QString::fromUtf8("报告_v2_final")).stem != QString::fromUtf8("报告"))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(VersionMarkerNormalizer, TheQuickLookAgreesWithEveryRule)
{
    // Names put together from pieces of every rule, plain words, digits and separators: `normalize` skips the
    // expressions for many of them and must still give what trying every rule gives.
    const char *const pieces[] = {
        "report", "file", "img", "data", "a", "x", "of", "tv", "20", "2024", "202403", "2024-03-05", "0", "1", "12",
        "123", "0001", "000123", "v", "v2", "ver", "version 3", "copy", "copy of ", "final", "draft", "new", "old",
        "bak", "backup", "update", "updated", "latest", "rev", "rev 2", "revised", "autosaved", "conflicted copy",
        "(", ")", "(1)", "(copy 2)", " ", "_", "-", ".", "\t", "副本", "第2版", "（3）", "最终版", "新版", "改2",
    };
    const int count = int(std::size(pieces));
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(count));
    };
    for (int round = 0; round < 20000; ++round) {
        QString name;
        const int length = 1 + round % 5;
        for (int i = 0; i < length; ++i)
            name += QString::fromUtf8(pieces[next()]);
        ASSERT_EQ(N::normalize(name), N::normalizeByEveryRule(name)) << name.toStdString();
    }
}

TEST(VersionMarkerNormalizer, TheQuickLooksAgreeWithEveryRuleBeyondAscii)
{
    // Pieces that sit at a quick look's edge: years at every distance from the end, letters that match English
    // ones regardless of case, digits and spaces outside ASCII, line breaks, brackets, ideographs and their numbers.
    const char *const pieces[] = {
        "20", "2024", "202403", "2024-3", "2024.03.05", "20240305", "2024年", "3月", "5日", "1", "12", "123", "1234",
        "v", "ver", "ver\xC5\xBFion", "\xE2\x84\xAA", "ba", "bak", "copy", "c", "opy", " of ", "final", "rev",
        "new", "old", "conflicted copy", "(", ")", "（", "）", " ", "_", "-", ".", "\t", "\n", "\r", "\xC2\xA0",
        "\xE3\x80\x80", "２", "０", "副本", "的", "第", "二", "版", "稿", "报告", "改", "é", "e\xCC\x81", "a", "x",
        // Words whose "s" is written as a long s, the status words outside ASCII, a digit of two UTF-16 units.
        "late\xC5\xBFt", "auto\xC5\xBF" "aved", "修订", "最终", "已恢复", "定稿", "\xF0\x9D\x9F\x90", "\xC4\xB0",
    };
    const int count = int(std::size(pieces));
    std::uint32_t state = 987654321;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(count));
    };
    for (int round = 0; round < 20000; ++round) {
        QString name;
        const int length = 1 + round % 6;
        for (int i = 0; i < length; ++i)
            name += QString::fromUtf8(pieces[next()]);
        ASSERT_EQ(N::normalize(name), N::normalizeByEveryRule(name)) << name.toStdString();
    }
}

} // namespace
} // namespace zelvo
