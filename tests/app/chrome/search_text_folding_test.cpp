// Matching without case and diacritics, the highlighted ranges of a title and the excerpt of a matched field.

#include "app/chrome/search_text_folding.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// The highlighted pieces of a name, as text.
QStringList highlighted(const QString &name, const QString &query)
{
    QStringList pieces;
    for (const TextRange &range : highlightRanges(name, query))
        pieces.append(name.mid(range.start, range.length));
    return pieces;
}

TEST(SearchTextFolding, TermsSplitAtEveryWhiteSpace)
{
    EXPECT_EQ(searchTerms(QStringLiteral("a  b")), (QStringList{u"a"_qs, u"b"_qs}));
    EXPECT_EQ(searchTerms(QStringLiteral(" \n\t")), QStringList());
    EXPECT_EQ(searchTerms(QStringLiteral("报告\u3000草稿")), (QStringList{u"报告"_qs, u"草稿"_qs}));
}

TEST(SearchTextFolding, HighlightIgnoresCaseAndDiacritics)
{
    struct Case
    {
        const char *name;
        QString fileName;
        QString query;
        QStringList pieces;
    };
    const Case cases[] = {
        {"case", QStringLiteral("Report.PDF"), QStringLiteral("report"), {u"Report"_qs}},
        {"precomposed accent in the name", QStringLiteral("Café menu"), QStringLiteral("cafe"), {u"Café"_qs}},
        {"accent in the query", QStringLiteral("cafe menu"), QStringLiteral("CAFÉ"), {u"cafe"_qs}},
        // A decomposed mark stays with its letter: the whole character is emphasised.
        {"decomposed accent", QStringLiteral("cafe\u0301 bar"), QStringLiteral("cafe"), {u"cafe\u0301"_qs}},
        {"two one-letter terms, every occurrence", QStringLiteral("Ába ab"), QStringLiteral("a  b"),
         {u"Ába"_qs, u"ab"_qs}},
        {"CJK", QStringLiteral("年度报告草稿.docx"), QStringLiteral("报告"), {u"报告"_qs}},
        {"emoji neighbours stay whole", QStringLiteral("👍🏽plan📄.md"), QStringLiteral("plan"), {u"plan"_qs}},
        {"emoji matched as a whole cluster", QStringLiteral("a👍🏽b"), QStringLiteral("👍"), {u"👍🏽"_qs}},
        {"blank query", QStringLiteral("name"), QStringLiteral("   "), {}},
        {"markup is text", QStringLiteral("<b>x</b>"), QStringLiteral("<b>"), {u"<b>"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highlighted(c.fileName, c.query), c.pieces);
    }
}

TEST(SearchTextFolding, OverlappingTermsMergeIntoOneRange)
{
    const QList<TextRange> ranges = highlightRanges(QStringLiteral("abcdef"), QStringLiteral("abc cde"));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0], (TextRange{0, 5}));
}

TEST(SearchTextFolding, ExcerptStepsBackSixteenCharactersAndTakesAHundred)
{
    // The word starts 40 characters in: the excerpt starts at 24 with an ellipsis, line feeds are spaces.
    const QString lead = QString(39, u'x') + u'\n';
    const QString text = lead + QStringLiteral("needle") + QString(200, u'y');
    const QString excerpt = searchExcerpt(text, QStringLiteral("NEEDLE"));
    EXPECT_TRUE(excerpt.startsWith(u"…"));
    EXPECT_EQ(excerpt.size(), 1 + 100);
    EXPECT_EQ(excerpt.mid(1, 16), QString(15, u'x') + u' ');
    EXPECT_FALSE(excerpt.contains(u'\n'));

    // Within the first 16 characters: from the start, no ellipsis; nothing appended at the end.
    const QString early = searchExcerpt(QStringLiteral("abc needle rest"), QStringLiteral("needle"));
    EXPECT_EQ(early, u"abc needle rest");

    // No term occurs: from the start.
    EXPECT_EQ(searchExcerpt(QStringLiteral("plain"), QStringLiteral("zzz")), u"plain");
}

TEST(SearchTextFolding, ExcerptCountsUserPerceivedCharacters)
{
    // Twenty flags (two code points, four code units each) before the word: sixteen of them are kept.
    QString flags;
    for (int i = 0; i < 20; ++i)
        flags += QStringLiteral("🇨🇳");
    const QString excerpt = searchExcerpt(flags + QStringLiteral("报告"), QStringLiteral("报告"));
    QString expected = QStringLiteral("…");
    for (int i = 0; i < 16; ++i)
        expected += QStringLiteral("🇨🇳");
    EXPECT_EQ(excerpt, expected + QStringLiteral("报告"));

    // The earliest of several terms wins; diacritics are ignored.
    const QString text = QString(30, u'a') + QStringLiteral(" Résumé ") + QString(30, u'b') + QStringLiteral(" zed");
    EXPECT_EQ(searchExcerpt(text, QStringLiteral("zed resume")).mid(1, 17), QString(15, u'a') + QStringLiteral(" R"));
}

TEST(SearchTextFolding, ElidedTitlesKeepTheFirstMatchInView)
{
    // One unit per code unit, emphasised or not: widths are counts.
    const TitleMeasure units = [](const QString &text, bool) { return qreal(text.size()); };
    struct Case
    {
        const char *name;
        QString title;
        QString query;
        qreal width;
        QString shown;
        QString emphasized;
    };
    const Case cases[] = {
        {"fits: unchanged", u"report.pdf"_qs, u"port"_qs, 20, u"report.pdf"_qs, u"port"_qs},
        {"no query: cut in the middle", u"abcdefghij"_qs, QString(), 5, u"ab…ij"_qs, QString()},
        {"match in the kept head", u"report-aaaaaaaaaaaaaaaaaaaa.pdf"_qs, u"rep"_qs, 11, u"repor…a.pdf"_qs, u"rep"_qs},
        {"match in the kept tail", u"aaaaaaaaaaaaaaaaaaaa-final.pdf"_qs, u"PDF"_qs, 11, u"aaaaa…l.pdf"_qs, u"pdf"_qs},
        {"gap moves after a match in the first half", u"notes-2024-budget-final-version-copy.txt"_qs,
         u"budget"_qs, 24, u"notes-2024-budget-fi…txt"_qs, u"budget"_qs},
        {"gap moves before a match in the second half", u"copy-version-final-2024-budget-notes.txt"_qs,
         u"budget"_qs, 24, u"copy…24-budget-notes.txt"_qs, u"budget"_qs},
        {"neither side fits: a window from the match", u"0123456789ABCDEFGHIJ0123456789"_qs, u"ghij"_qs, 11,
         u"…GHIJ01234…"_qs, u"GHIJ"_qs},
        {"a match wider than the box keeps its start", u"xxxxxxxxxxLONGMATCHxxxxxxxxxx"_qs, u"longmatch"_qs, 6,
         u"…LONG…"_qs, u"LONG"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TitlePiece> pieces = elideTitle(c.title, highlightRanges(c.title, c.query), c.width, units);
        QString shown;
        QString emphasized;
        for (const TitlePiece &piece : pieces) {
            shown += piece.text;
            if (piece.emphasized)
                emphasized += piece.text;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(emphasized, c.emphasized);
        EXPECT_LE(shown.size(), c.width);
    }
}

TEST(SearchTextFolding, ElisionNeverSplitsAUserPerceivedCharacter)
{
    const TitleMeasure units = [](const QString &text, bool) { return qreal(text.size()); };
    // Ten "é" written as e and a combining accent: each is two code units.
    const QString title = QString(u"e\u0301"_qs).repeated(10);
    for (const qreal width : {4.0, 5.0, 6.0, 9.0}) {
        SCOPED_TRACE(width);
        QString shown;
        for (const TitlePiece &piece : elideTitle(title, {}, width, units)) {
            EXPECT_FALSE(piece.text.startsWith(QChar(0x0301)));
            EXPECT_FALSE(piece.text.endsWith(u'e'));
            shown += piece.text;
        }
        EXPECT_LE(shown.size(), width);
        EXPECT_TRUE(shown.contains(u'…'));
    }
}

} // namespace
} // namespace zelvo
