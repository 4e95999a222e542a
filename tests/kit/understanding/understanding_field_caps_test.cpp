/*
 * Checks how the texts of a file analysis are cut to length. A limit is a pair, characters and
 * words, and the cut that leaves more text wins, so Chinese is held by the first and spaced Latin
 * text by the second. The table tries the cutting function alone with one pair of limits, and the
 * second test checks the lengths used for the fields of a whole analysis.
 */
#include "kit/understanding/understanding_field_caps.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(UnderstandingFieldCaps, KeepsTheLongerOfTheCharacterAndTheWordLimit)
{
    // A Han character outside the basic plane: two UTF-16 units.
    const QString wide = QString::fromUtf8("\xF0\xA0\x80\x80");
    // "e" and a combining acute accent: one character of two units.
    const QString accented = QStringLiteral("e\u0301");
    struct Case
    {
        const char *label;
        QString text;
        QString expected;
    };
    // The limits are 40 characters and 20 words. Characters are counted as a reader sees them, so
    // a surrogate pair or a letter with its accent counts once. A word limit of 20 allows at most
    // 20 * 8 = 160 characters, which is why 10,000 unbroken letters come back as 160. Blanks at
    // the cut are dropped: 30 times "a " becomes 20 words without the last space, 39 characters.
    const Case cases[] = {
        {"within the characters", QString(40, QChar(0x4E2D)), QString(40, QChar(0x4E2D))},
        {"Chinese past the characters", QString(41, QChar(0x4E2D)), QString(40, QChar(0x4E2D))},
        {"surrogate pairs are never split", wide.repeated(41), wide.repeated(40)},
        {"combining marks stay with their letter", accented.repeated(161), accented.repeated(160)},
        {"twenty words kept", QStringLiteral("one two three four five six seven eight nine ten "
                                             "eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen "
                                             "nineteen twenty"),
         QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                        "sixteen seventeen eighteen nineteen twenty")},
        {"the twenty-first word goes", QStringLiteral("a ").repeated(30),
         QStringLiteral("a ").repeated(20).chopped(1)},
        {"one endless word is held to eight characters a word", QString(10'000, QLatin1Char('x')),
         QString(160, QLatin1Char('x'))},
        {"a cut before blanks leaves none behind",
         QString(39, QChar(0x4E2D)) + QStringLiteral("      ") + QString(200, QChar(0x4E2D)), QString(39, QChar(0x4E2D))},
        {"Latin words within the word limit pass the character limit", QStringLiteral("price quote for the kitchen"),
         QStringLiteral("price quote for the kitchen")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnderstandingFieldCaps::capped(c.text, 40, 20), c.expected) << c.label;
}

TEST(UnderstandingFieldCaps, AppliedHoldsEveryFieldAndLeavesAFailureAlone)
{
    // Three of the four fields are over their limits: 100 characters of summary against 40, 12 of
    // purpose against 10, and seven entities against five.
    FileAnalysis analysis;
    analysis.summary = QString(100, QChar(0x4E2D));
    analysis.purpose = QStringLiteral("合同合同合同合同合同合同");
    analysis.topic = QStringLiteral(" 家装 ");
    for (int i = 0; i < 7; ++i)
        analysis.entities.append(QStringLiteral("E%1").arg(i));
    const FileAnalysis held = UnderstandingFieldCaps::applied(analysis);
    EXPECT_EQ(held.summary, QString(40, QChar(0x4E2D)));
    EXPECT_EQ(held.purpose, QStringLiteral("合同合同合同合同合同"));
    // Within its length a field is left exactly as the reader made it.
    EXPECT_EQ(held.topic, QStringLiteral(" 家装 "));
    // The first five entities are kept in their order.
    EXPECT_EQ(held.entities, (QStringList{"E0", "E1", "E2", "E3", "E4"}));

    // An analysis that carries an error must come back equal, so that the stored error text keeps
    // its exact shape.
    const FileAnalysis failure = FileAnalysis::failure(QStringLiteral("理解解析失败：非法 JSON"));
    EXPECT_EQ(UnderstandingFieldCaps::applied(failure), failure);
}

} // namespace
} // namespace zelvo
