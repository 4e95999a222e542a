/*
 * Pins down how the formatter fills printf-like placeholders from a list of arguments, each test
 * feeding it a format, the arguments and the exact result. Together they describe a single pass
 * over the format: valid placeholders are replaced, inserted text is left alone, and whatever
 * cannot be filled remains visible instead of failing.
 */
#include "kit/vocabulary/kit_text_formatter.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

struct FormatCase
{
    const char *format;
    QList<KitTextArgument> arguments;
    const char *expected;
};

TEST(KitTextFormatterLocalization, FillsThePrintfForms)
{
    const QString name = QStringLiteral("报告");
    // Positions count from 1 and may repeat or come out of order: %2$@ takes the second argument
    // wherever it stands. Plain placeholders take the arguments in turn. Surplus arguments are
    // ignored, and the largest 64-bit value passes through unshortened.
    const FormatCase cases[] = {
        {"最多同时对比 %lld 项", {qint64(6)}, "最多同时对比 6 项"},
        {"%d / %ld / %lld", {qint64(1), qint64(-2), qint64(9223372036854775807)}, "1 / -2 / 9223372036854775807"},
        {"AI 重命名失败：%@", {name}, "AI 重命名失败：报告"},
        {"%@ 与 %@", {QStringLiteral("A"), QStringLiteral("B")}, "A 与 B"},
        {"%1$@ %2$lld 张卡片", {QStringLiteral("顶部对齐"), qint64(3)}, "顶部对齐 3 张卡片"},
        // Out of order: the list is (block, container, count); the wording names the container first.
        {"把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组", {QStringLiteral("B"), QStringLiteral("A"), qint64(2)},
         "把「A」移入框架「B」，拆开 2 个子组"},
        {"%2$@（按%1$@，%3$lld 组）——⌘Z 撤销", {QStringLiteral("扩展名"), QStringLiteral("已分组"), qint64(4)},
         "已分组（按扩展名，4 组）——⌘Z 撤销"},
        {"%1$@ %1$@", {QStringLiteral("x")}, "x x"},
        {"100%% 完成 %lld%%", {qint64(7)}, "100% 完成 7%"},
        // A number may fill "%@" and a text "%lld": both show as they are.
        {"%@ / %lld", {qint64(5), QStringLiteral("五")}, "5 / 五"},
        {"没有占位符", {qint64(1)}, "没有占位符"},
        {"", {}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KitTextFormatter::format(QString::fromUtf8(c.format), c.arguments), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(KitTextFormatterLocalization, SubstitutedTextIsNeverScannedAgain)
{
    // Names that look like placeholders stay as typed (chained QString::arg would replace "%1" inside them).
    EXPECT_EQ(KitTextFormatter::format(u"重命名组『%1$@』→『%2$@』", {QStringLiteral("%2$@ 与 %1"), QStringLiteral("%@%%")}),
              QStringLiteral("重命名组『%2$@ 与 %1』→『%@%%』"));
    // The inserted %lld stays literal and the 2 goes to the format's own %lld, giving %lld 2.
    EXPECT_EQ(KitTextFormatter::format(u"%@ %lld", {QStringLiteral("%lld"), qint64(2)}), QStringLiteral("%lld 2"));
}

TEST(KitTextFormatterLocalization, MalformedOrUnfilledPlaceholdersStayAsWritten)
{
    // Position 3 of two arguments and position 0 are out of range. Unknown letters such as %x stay
    // even though an argument is available, and a position too large for 64 bits must not wrap
    // round to a valid one.
    const FormatCase cases[] = {
        {"缺少 %lld 与 %@", {qint64(1)}, "缺少 1 与 %@"},
        {"位置 %3$@", {QStringLiteral("a"), QStringLiteral("b")}, "位置 %3$@"},
        {"位置 %0$@", {QStringLiteral("a")}, "位置 %0$@"},
        {"未知 %x %s %", {QStringLiteral("a")}, "未知 %x %s %"},
        {"%l 与 %ll", {qint64(1)}, "%l 与 %ll"},
        {"%99999999999999999999$@", {QStringLiteral("a")}, "%99999999999999999999$@"},
        {"%1$", {QStringLiteral("a")}, "%1$"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KitTextFormatter::format(QString::fromUtf8(c.format), c.arguments), QString::fromUtf8(c.expected))
            << c.format;
}

} // namespace
} // namespace zelvo
