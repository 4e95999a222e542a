/*
 * Checks the texts of the details panel as formatted strings: paths, counts, lists, dates and
 * labels with arguments put in. Most calls take a context made of a locale and a translation
 * function. The tests pass a function that returns the source text unchanged, so what varies
 * between cases is the locale's own formatting of numbers, lists and dates. That way the expected
 * strings do not depend on installed translations or on the language of the machine.
 */
#include "app/details/details_localization.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using L = InspectorLocalization;

// The Chinese source texts, formatted under the given locale.
L::Context chineseSourceContext(const char *locale = "zh_CN")
{
    // The second argument of the function, an optional count, is ignored, so no plural form is
    // chosen. An "en_US" context therefore gives Chinese wording with English number, list and
    // date formats.
    return {QLocale(QString::fromLatin1(locale)),
            [](const char *source, std::optional<qint64>) { return QString::fromUtf8(source); }};
}

TEST(InspectorLocalization, IngestCurrentFileNamesTheFolderAndTheFile)
{
    // Just the last folder is kept in front of the name. With no folder, or with the root as the
    // folder, the name stands alone without a separator.
    const struct
    {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/Users/me/Docs/report.pdf", "Docs / report.pdf"},
        {"/report.pdf", "report.pdf"},
        {"report.pdf", "report.pdf"},
        {"Docs/report.pdf", "Docs / report.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(L::ingestCurrentFile(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
}

TEST(InspectorLocalization, IngestCountUsesTheLocalesGrouping)
{
    // Each number is grouped on its own, 1234 becoming 1,234, before the two are put together.
    EXPECT_EQ(L::ingestCount(1234, 5678, chineseSourceContext("en_US")), QStringLiteral("1,234 / 5,678"));
    EXPECT_EQ(L::ingestCount(3, 10, chineseSourceContext()), QStringLiteral("3 / 10"));
}

TEST(InspectorLocalization, AssociationValueAddsAPresentLabelEvenAnEmptyOne)
{
    const auto context = chineseSourceContext();
    EXPECT_EQ(L::associationAccessibilityValue(QStringLiteral("无方向"), std::nullopt, context), QStringLiteral("无方向"));
    EXPECT_EQ(L::associationAccessibilityValue(QStringLiteral("无方向"), QStringLiteral("参考"), context),
              QStringLiteral("无方向，标签参考"));
    // A null string inside a present optional still counts as a label: the label part is added
    // with nothing after it. Leaving it out takes std::nullopt, as in the first case.
    EXPECT_EQ(L::associationAccessibilityValue(QStringLiteral("无方向"), QString(), context),
              QStringLiteral("无方向，标签"));
}

TEST(InspectorLocalization, ListsJoinByTheLocalesPattern)
{
    EXPECT_EQ(L::list({}, chineseSourceContext()), QString());
    EXPECT_EQ(L::list({QStringLiteral("a")}, chineseSourceContext("en_US")), QStringLiteral("a"));
    // Three items show both parts of the English pattern, the comma between items and the ", and "
    // before the last. The Chinese case below joins its two with a single word and no comma.
    EXPECT_EQ(L::list({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, chineseSourceContext("en_US")),
              QStringLiteral("a, b, and c"));
    EXPECT_EQ(L::list({QStringLiteral("甲"), QStringLiteral("乙")}, chineseSourceContext()), QStringLiteral("甲和乙"));
}

TEST(InspectorLocalization, FormatsKeysTypesAndOverflowTexts)
{
    const auto context = chineseSourceContext();
    EXPECT_EQ(L::fileTypeName(FileType::Other, context), QStringLiteral("其他"));
    EXPECT_EQ(L::fileTypeName(FileType::Installer, context), QStringLiteral("安装包"));
    EXPECT_EQ(L::moreTypes(2, context), QStringLiteral("另 2 类"));
    // The arguments are put in by position and may be of different kinds, here a text and then a
    // 64-bit count.
    EXPECT_EQ(L::text(L::Key::RelationGroupTitle, {QStringLiteral("重复文件"), qint64(3)}, context),
              QStringLiteral("重复文件 · 3 个成员"));
    EXPECT_EQ(L::text(L::Key::DirectoryGroupTitle, {QStringLiteral("Docs"), qint64(4)}, context),
              QStringLiteral("Docs (4)"));
    EXPECT_EQ(L::relatedOverflow(L::RelatedOverflowKind::Suggestion, 2, context), QStringLiteral("还有 2 个 AI 发现"));
    // Two separate keys share one source text, so the text cannot be used to tell the keys apart.
    EXPECT_EQ(L::sourceText(L::Key::Members), L::sourceText(L::Key::Files));
    // Fixes the number of keys; adding or removing one means changing this figure too.
    EXPECT_EQ(L::allKeys().size(), 50);
}

TEST(InspectorLocalization, ConfirmationDateHasNoTimeAndFollowsTheLocale)
{
    // Half an hour before midnight in UTC, chosen so that the time zone decides the day. Shanghai
    // is eight hours ahead, where it is already 07:30 on 6 March, while UTC gives 5 March.
    const QDateTime date(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(L::confirmationDate(date, chineseSourceContext("en_US"), QTimeZone::utc()), QStringLiteral("Mar 5, 2026"));
    EXPECT_EQ(L::confirmationDate(date, chineseSourceContext(), QTimeZone::utc()), QStringLiteral("2026年3月5日"));
    // The day is the one of the given time zone.
    EXPECT_EQ(L::confirmationDate(date, chineseSourceContext("en_US"), QTimeZone("Asia/Shanghai")),
              QStringLiteral("Mar 6, 2026"));
}

} // namespace
} // namespace zelvo
