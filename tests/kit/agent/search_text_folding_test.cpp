/*
 * Compares SearchTextFolding::fold with a plain reference that folds the whole text in separate
 * steps. Three sets of input go through both: single characters from U+0080 to U+02FF, picked
 * mixed texts, and 2000 random strings.
 */
#include "kit/agent/search_text_folding.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <random>

namespace zelvo::test {
namespace {

/// Folding spelled out step by step on the whole text: case folded, decomposed, non-spacing and enclosing marks
/// dropped, composed again.
QString foldedStepByStep(const QString &text)
{
    // Decomposing has to come before the filter: a precomposed "é" is a letter, and its accent
    // becomes a mark of its own only in form D.
    const QString decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_D);
    QString stripped;
    // UCS-4 keeps a character beyond the BMP whole, so its category is not that of a surrogate
    // half.
    for (const char32_t codePoint : decomposed.toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            stripped.append(QChar::fromUcs4(codePoint));
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

TEST(SearchTextFoldingTest, EveryLatinCharacterFoldsAsTheWholeFoldingDoes)
{
    for (char16_t u = 0x80; u <= 0x2FF; ++u) {
        const QString text(QChar{u});
        EXPECT_EQ(SearchTextFolding::fold(text), foldedStepByStep(text)) << "U+" << std::hex << int(u);
    }
}

TEST(SearchTextFoldingTest, MixedTextsFoldAsTheWholeFoldingDoes)
{
    const QString cases[] = {
        "Résumé", "RÉSUMÉ 2024.pdf", "Straße", "ÆØÅ æøå", "İstanbul", "ǅemal ǈ ǋ", "e\u0301t\u00e9", "é\u0301",
        "Å\u030a", "n\u0303o", "合同 Résumé", "报销-Ñandú", "한국어 Café", "ﬁle", "Ａ full width", "µ and Μ", "ŉ", "",
        "plain ascii", "\u00ad soft hyphen", "ĳ Ĳ", "ſ long s", "Ǆ", "x\u20dd",
    };
    for (const QString &text : cases)
        EXPECT_EQ(SearchTextFolding::fold(text), foldedStepByStep(text)) << text.toStdString();

    // Random texts over a pool of ASCII, accented Latin, combining marks, CJK, Hangul and characters beyond.
    const QString pool = QStringLiteral("aZ .-9éÉüÖçßÅåøıİĳǅŉſ\u0301\u0308\u0327\u20dd合同报销한국가ΣσςЖжﬁＡ");
    // The constant seed repeats the same engine sequence on each run, so a failing text comes up
    // again.
    std::mt19937 random(20240521);
    // Both bounds are inclusive, hence the last index and not the size.
    std::uniform_int_distribution<qsizetype> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i)
            text.append(pool.at(pick(random)));
        // Stops at the first mismatch, as one wrong rule could fail in hundreds of rounds.
        ASSERT_EQ(SearchTextFolding::fold(text), foldedStepByStep(text)) << text.toStdString();
    }
}

} // namespace
} // namespace zelvo::test
