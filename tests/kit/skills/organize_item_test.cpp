/*
 * Checks the steps that turn a file's paths and texts into an OrganizeItem, and how organize modes
 * compare. signalOf chooses and shortens the descriptive text, dirNameOf and extOf read the path,
 * and OrganizeItem::of is tested for combining such values in one item.
 */
#include "kit/skills/organize_context.h"
#include "kit/skills/organize_item.h"

#include <gtest/gtest.h>

#include "tests/support/qstring_printer.h"

namespace zelvo {
namespace {

// A summary with visible text wins and keeps its outer spaces. A blank or absent one gives way to
// the extracted text, cut to 200 characters, and if that is blank too the result is nullopt.
TEST(OrganizeItemSignal, TakesANonBlankSummaryElseTheExtractedTextCutByCharacters)
{
    const QString fiveHundred = QString(500, QLatin1Char('x'));
    // Each emoji takes 8 UTF-16 code units, so 250 make 2000. The fifth used in the table is 400
    // units but just 50 characters, so it must come back whole; a cut at 200 code units would
    // halve it.
    QString emoji;
    for (int i = 0; i < 250; ++i)
        emoji += QStringLiteral("👩‍👩‍👧"); // one character of several code points
    struct Case
    {
        const char *name;
        std::optional<QString> summary;
        std::optional<QString> extracted;
        std::optional<QString> expected;
    };
    // Leading line breaks use up the limit: 3 of them leave room for 197 letters.
    const QList<Case> cases = {
        {"blank summary falls back", QStringLiteral("  \n "), QStringLiteral("body"), QStringLiteral("body")},
        {"summary kept with its spaces", QStringLiteral("  words  "), QStringLiteral("body"),
         QStringLiteral("  words  ")},
        {"extracted cut to 200", std::nullopt, fiveHundred, QString(200, QLatin1Char('x'))},
        {"leading line breaks count", std::nullopt, QStringLiteral("\n\n\n") + fiveHundred,
         QStringLiteral("\n\n\n") + QString(197, QLatin1Char('x'))},
        {"characters, not code units", std::nullopt, emoji.left(emoji.size() / 5),
         emoji.left(emoji.size() / 5)},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
        {"both blank", QStringLiteral(" "), QStringLiteral("\n"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrganizeItem::signalOf(c.summary, c.extracted, OrganizeItem::signalLimit), c.expected);
    }
    // 250 emoji of several code points each: the first 200 are kept whole.
    const std::optional<QString> cut = OrganizeItem::signalOf(std::nullopt, emoji, OrganizeItem::signalLimit);
    ASSERT_TRUE(cut);
    // 2000 / 250 * 200 is 1600 code units, the length of 200 whole emoji.
    EXPECT_EQ(*cut, emoji.left(emoji.size() / 250 * 200));
}

TEST(OrganizeItemPaths, FolderNameAndExtension)
{
    EXPECT_EQ(OrganizeItem::dirNameOf(QStringLiteral("/a.txt")), std::nullopt);
    EXPECT_EQ(OrganizeItem::dirNameOf(QStringLiteral("/home/u/Invoices/a.pdf")), QStringLiteral("Invoices"));
    EXPECT_EQ(OrganizeItem::extOf(QStringLiteral("README")), std::nullopt);
    EXPECT_EQ(OrganizeItem::extOf(QStringLiteral("Photo.JPG")), QStringLiteral("jpg"));

    // The paths differ in their folder, and the expected Trips shows that dirName comes from the
    // second one. The extension is lowercased while the name keeps its case.
    const OrganizeItem item = OrganizeItem::of(QStringLiteral("R1"), QStringLiteral("/now/Photo.JPG"),
                                               QStringLiteral("/then/Trips/Photo.JPG"), 5, std::nullopt,
                                               std::nullopt, {}, std::nullopt, QStringLiteral("seen"));
    EXPECT_EQ(item.name, QStringLiteral("Photo.JPG"));
    EXPECT_EQ(item.type, FileType::Image);
    EXPECT_EQ(item.dirName, QStringLiteral("Trips"));
    EXPECT_EQ(item.ext, QStringLiteral("jpg"));
    EXPECT_EQ(item.signal, QStringLiteral("seen"));
}

// An absent value and a null string count as different payloads here, so swapping one for the
// other changes the mode.
TEST(OrganizeContextMode, EqualByCaseAndPayload)
{
    using C = OrganizeContext;
    EXPECT_EQ(C::OrganizeMode(C::Subdivide{"A", "x"}), C::OrganizeMode(C::Subdivide{"A", "x"}));
    EXPECT_NE(C::OrganizeMode(C::Subdivide{"A", std::nullopt}), C::OrganizeMode(C::Subdivide{"A", QString()}));
    EXPECT_NE(C::OrganizeMode(C::Cards{std::nullopt}), C::OrganizeMode(C::Space{}));
}

} // namespace
} // namespace zelvo
